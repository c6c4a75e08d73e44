#!/usr/bin/env bash
# The Debian package on a clean system, as a new user meets it: mmdebstrap
# makes a minimal bookworm system (--variant=minbase) in a temporary folder,
# from the package sources this machine uses; inside it the package installs
# with apt without recommends, and a user who is not root makes the
# demonstration databases on SQLite and on embedded Firebird, runs the screen
# without a window to PDF and XLSX and reads the manual page in English and
# in Portuguese; the set-up script, without root and without sudo, names the
# packages to install and stops. Then the package is purged, and the system
# holds what it held before it, package for package and file for file.
# The reports' PDF, made there with nothing but what Depends brings, has the
# reports' face embedded.
# With "setup", the checkout itself on a clean system instead: ./run.sh as
# root installs the build's and the run's packages and no test package,
# builds, and stops for want of a display, leaving no setting of its own
# behind; then the README's headless example runs there as written.
# What runs inside the system is clean-system/MODE.sh.
#
# clean-system.sh BUILD_DIR SOURCE_DIR [package|setup]
# Needs root (mmdebstrap's root mode mounts /proc, /sys and /dev in the
# system while it works, and unmounts them on every way out) and mmdebstrap;
# without either the test is skipped, unless FATURAMENTO_TEST_SERVERS=required.
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
mode=${3:-package}
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FALHOU: $*" >&2; exit 1; }
skip() {
  [ "${FATURAMENTO_TEST_SERVERS:-}" = required ] && fail "$*"
  echo "PULADO: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "o sistema limpo é montado como root (mmdebstrap --mode=root)"
command -v mmdebstrap >/dev/null || skip "mmdebstrap não está instalado (scripts/setup.sh --tests)"

tmp=$(mktemp -d /tmp/faturamento-clean.XXXXXX)
cleanup() {
  # mmdebstrap unmounts what it mounted, also when a hook fails. Were it
  # killed midway, what it started inside the system is ended here (found by
  # its root folder) and whatever is still mounted below the folder goes,
  # deepest first, before the folder does. --one-file-system keeps rm off
  # anything that could not be unmounted.
  local m p r
  for p in /proc/[0-9]*; do
    r=$(readlink "$p/root" 2>/dev/null) || continue
    [[ "$r" == "$tmp/"* ]] && kill -KILL "${p#/proc/}" 2>/dev/null
  done
  while read -r m; do
    umount -l "$m" 2>/dev/null || true
  done < <(findmnt -rn -o TARGET | grep -F "$tmp/" | sort -r)
  rm -rf --one-file-system "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

cd "$tmp"
mkdir out

# The machine's own package sources, and its own word on whether their
# Release files may be old (a snapshot's are).
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -s "$f" ] && sources+=("$f")
done
[ ${#sources[@]} -gt 0 ] || fail "a máquina não tem fontes de pacotes"
aptopts=()
eval "$(apt-config shell valid Acquire::Check-Valid-Until)"
[ "${valid:-}" = false ] && aptopts+=(--aptopt='Acquire::Check-Valid-Until "false"')

# Makes the system, copies FILES... and clean-system/MODE.sh into its /tmp,
# runs that script there as root with ARGS and brings its /tmp/out back here.
# clean_system FILES... -- ARGS...
clean_system() {
  local files=() start rc=0
  while [ "$1" != -- ]; do files+=("$1"); shift; done
  shift
  start=$(date +%s)
  TMPDIR=$tmp mmdebstrap --variant=minbase --mode=root --format=directory --quiet \
    "${aptopts[@]}" --include=man-db \
    --customize-hook="copy-in ${files[*]} $here/clean-system/$mode.sh /tmp" \
    --customize-hook='mkdir "$1/tmp/out"' \
    --customize-hook="chroot \"\$1\" bash /tmp/$mode.sh $*" \
    --customize-hook="sync-out /tmp/out $tmp/out" \
    bookworm "$tmp/root" "${sources[@]}" >mmdebstrap.log 2>&1 || rc=$?
  if [ $rc -ne 0 ]; then
    cat mmdebstrap.log
    fail "mmdebstrap (código $rc)"
  fi
  echo "sistema limpo em $(( $(date +%s) - start )) s"
}

# What the run in the clean system wrote, read here, where the tools are: the
# PDF embeds the reports' face and no other, the XLSX is a spreadsheet.
check_outputs() {
  pdffonts "$1.pdf" >fonts.txt || fail "$1.pdf não é um PDF"
  grep -q "^DejaVuSans .* yes " fonts.txt || { cat fonts.txt; fail "$1.pdf sem a face DejaVu Sans embutida"; }
  ! grep -vE "^(name|---|DejaVuSans)" fonts.txt || fail "$1.pdf embute outra face"
  pdftotext "$1.pdf" - | grep -q "Competência: 11/2026" || fail "$1.pdf sem o mês do relatório"
  unzip -l "$1.xlsx" | grep -q "xl/worksheets/sheet1.xml" || fail "$1.xlsx não é uma planilha"
}

case "$mode" in
  package)
    cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/deb" >cpack.log 2>&1 || { cat cpack.log; fail "cpack"; }
    deb=$(ls "$tmp"/deb/faturamento_*.deb)
    version=$(dpkg-deb -f "$deb" Version)
    # The set-up script, as a user of the clean system would find it.
    mkdir -p checkout/scripts
    cp "$src/scripts/setup.sh" checkout/scripts/
    clean_system "$deb" "$tmp/checkout" -- "$version"
    check_outputs out/sqlite
    check_outputs out/firebird
    echo "sistema limpo: pacote $version instalado, usado e removido sem deixar nada"
    ;;
  setup)
    # The checkout as a clone has it: the files git knows, and those not yet
    # added that it does not ignore.
    mkdir checkout
    git -C "$src" ls-files -z --cached --others --exclude-standard |
      (cd "$src" && xargs -0 cp --parents -t "$tmp/checkout")
    awk -v name=headless -f "$here/readme-example.awk" "$src/README.md" >example.sh
    [ -s example.sh ] || fail "o README não tem o exemplo marcado"
    clean_system "$tmp/checkout" "$tmp/example.sh" --
    check_outputs out/resumo
    echo "sistema limpo: ./run.sh e o exemplo do README em ordem"
    ;;
  *) fail "modo desconhecido: $mode" ;;
esac
