#!/usr/bin/env bash
# The README's headless example, run as written: from a checkout's folder
# (here one whose build/ is this build), with a home of its own. It must
# leave its files in the folder it names and nothing in the checkout.
# readme-examples.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
tmp=$(mktemp -d /tmp/faturamento-readme.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FALHOU: $*" >&2; exit 1; }

# The indented block that follows the example's marker.
awk '/<!-- example: headless -->/ { on = 1; next }
     on && /^    / { print substr($0, 5); seen = 1; next }
     on && seen && !/^$/ { exit }' "$src/README.md" >"$tmp/example.sh"
[ -s "$tmp/example.sh" ] || fail "o README não tem o exemplo marcado"

mkdir -p "$tmp/checkout" "$tmp/home"
ln -s "$build" "$tmp/checkout/build"
(cd "$tmp/checkout" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$tmp/home" \
  bash -euo pipefail "$tmp/example.sh") || { cat "$tmp/example.sh"; fail "o exemplo do README falhou"; }

[ "$(ls -A "$tmp/checkout")" = build ] || fail "o exemplo deixou arquivos na pasta do checkout: $(ls -A "$tmp/checkout")"
out=$tmp/home/resumo
[ "$(file -b --mime-type "$out/resumo.pdf")" = application/pdf ] || fail "sem resumo.pdf"
pdftotext "$out/resumo.pdf" - | grep -q "Competência: 11/2026" || fail "resumo.pdf não é o de 11/2026"
unzip -l "$out/resumo.xlsx" | grep -q "xl/worksheets/sheet1.xml" || fail "resumo.xlsx não é uma planilha"
echo "exemplo do README em ordem"
