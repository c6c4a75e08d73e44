#!/usr/bin/env bash
# The installed tree on its own: installed into a temporary DESTDIR, moved to
# another prefix, it makes a demo database and runs the billing summary with
# the source and build trees out of reach; nothing it loads comes from them.
# installed-tree.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
tmp=$(mktemp -d /tmp/faturamento-installed.XXXXXX)
trap 'rm -rf "$tmp"' EXIT

fail() { echo "FALHOU: $*" >&2; exit 1; }

DESTDIR="$tmp/dest" cmake --install "$build" --prefix /opt/faturamento >/dev/null
mkdir -p "$tmp/elsewhere"
mv "$tmp/dest/opt/faturamento" "$tmp/elsewhere/prefix"
rm -rf "$tmp/dest"
prefix="$tmp/elsewhere/prefix"
exe="$prefix/bin/faturamento"
[ -x "$exe" ] || fail "sem executável em $exe"

# The RUNPATHs are relative: the executable's names the packages' folder.
readelf -d "$exe" | grep -q 'RUNPATH.*\[\$ORIGIN/\.\./' || fail "RUNPATH do executável: $(readelf -d "$exe" | grep RUNPATH)"
for f in "$prefix"/lib*/faturamento/*.bpl "$prefix"/lib/*/faturamento/*.bpl; do
  [ -e "$f" ] || continue
  readelf -d "$f" | grep -q 'RUNPATH.*\[\$ORIGIN\]' || fail "RUNPATH de $f"
done

work="$tmp/work"
mkdir -p "$work"
cd "$work"
# Everything below runs where the source and the build trees cannot be seen:
# in a mount namespace of its own, each is covered by an empty folder.
hide=()
if unshare -m --propagation private true 2>/dev/null; then
  hide=(unshare -m --propagation private)
else
  echo "aviso: sem unshare; as árvores de fonte e de compilação continuam visíveis" >&2
fi
"${hide[@]}" env SRC="$src" BUILD="$build" EXE="$exe" HIDDEN="${#hide[@]}" \
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 bash -euo pipefail -c '
  if [ "$HIDDEN" != 0 ]; then
    mount -t tmpfs none "$SRC"
    case "$BUILD/" in "$SRC"/*) ;; *) mount -t tmpfs none "$BUILD" ;; esac
    [ -z "$(ls -A "$SRC")" ] || { echo "FALHOU: a árvore de fonte ainda se vê" >&2; exit 1; }
  fi
  "$EXE" demo-db demo.db >/dev/null
  LD_DEBUG=libs LD_DEBUG_OUTPUT="$PWD/ld" \
    "$EXE" run FAI13000 --database demo.db --month 11/2026 --todas --preview out.pdf
  [ "$(head -c 5 out.pdf)" = "%PDF-" ] || { echo "FALHOU: out.pdf não é um PDF" >&2; exit 1; }
  # Every library the loader opened, the modules too, came from elsewhere.
  if grep -h "calling init:" ld.* | grep -e "$SRC/" -e "$BUILD/"; then
    echo "FALHOU: bibliotecas carregadas das árvores de fonte ou de compilação" >&2; exit 1
  fi
  grep -hq "calling init: .*/elsewhere/prefix/.*PKG_FAI13000.bpl" ld.* ||
    { echo "FALHOU: o módulo não veio da árvore instalada" >&2; exit 1; }
  ldd "$EXE" | grep -e "$SRC/" -e "$BUILD/" -e "not found" &&
    { echo "FALHOU: ldd resolve nas árvores de fonte ou de compilação" >&2; exit 1; }
  exit 0
'
pdftotext "$work/out.pdf" - | grep -qi "Resumo de faturamento por filial" || fail "o PDF não tem o resumo"
echo "árvore instalada em outro prefixo: relatório gerado"
