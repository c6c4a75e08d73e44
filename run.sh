#!/usr/bin/env bash
# Sets up, builds and starts the host application on its embedded database.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/setup.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Não há tela gráfica (DISPLAY vazio): a janela não pode ser aberta." >&2
  echo "Use a execução sem tela, por exemplo:" >&2
  echo "  $here/build/bin/faturamento run FAI13000 --month MM/AAAA --todas --preview saida.pdf" >&2
  exit 1
fi
exec "$here/build/bin/faturamento" "$@"
