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
#
# clean-system.sh BUILD_DIR SOURCE_DIR
# Needs root (mmdebstrap's root mode mounts /proc, /sys and /dev in the
# system while it works, and unmounts them on every way out) and mmdebstrap;
# without either the test is skipped, unless FATURAMENTO_TEST_SERVERS=required.
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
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
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/deb" >cpack.log 2>&1 || { cat cpack.log; fail "cpack"; }
deb=$(ls "$tmp"/deb/faturamento_*.deb)
version=$(dpkg-deb -f "$deb" Version)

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

# The set-up script, as a user of the clean system would find it.
mkdir -p checkout/scripts
cp "$src/scripts/setup.sh" checkout/scripts/
mkdir out

cat >inside.sh <<'EOF'
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
fail() { echo "FALHOU (sistema limpo): $*" >&2; exit 1; }
version=$1
state() { dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' | sort; }
files() {
  find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp \
    -o -path /home -o -path /var/cache -o -path /var/lib/apt -o -path /var/log \
    -o -path /var/lib/dpkg \) -prune -o -print | sort
}
state >/tmp/state.before
files >/tmp/files.before

apt-get install -y -q --no-install-recommends /tmp/faturamento_*.deb >/tmp/install.log 2>&1 ||
  { cat /tmp/install.log; fail "apt-get install"; }

# A user of the system: not root, no sudo, a home of its own.
echo "desk:x:1000:1000::/home/desk:/bin/bash" >>/etc/passwd
echo "desk:x:1000:" >>/etc/group
mkdir -p /home/desk/out
cp -r /tmp/checkout /home/desk/faturamento
chown -R 1000:1000 /home/desk
as_desk() {
  (cd /home/desk && setpriv --reuid=1000 --regid=1000 --clear-groups \
    env -i HOME=/home/desk PATH=/usr/bin:/bin LANG=C.UTF-8 "$@")
}

[ "$(as_desk faturamento --version)" = "faturamento $version" ] || fail "--version"
as_desk faturamento demo-db demo.db || fail "demo-db no SQLite"
as_desk faturamento run FAI13000 --database demo.db --month 11/2026 --lista 0001,0002 \
  --preview out/sqlite.pdf || fail "run no SQLite para PDF"
as_desk faturamento run FAI13000 --database demo.db --month 11/2026 --todas \
  --export out/sqlite.xlsx || fail "run no SQLite para XLSX"
as_desk faturamento demo-db --engine firebird demo.fdb || fail "demo-db no Firebird embutido"
as_desk faturamento run FAI13000 --engine firebird --database demo.fdb --month 11/2026 --todas \
  --preview out/firebird.pdf || fail "run no Firebird embutido para PDF"
as_desk faturamento run FAI13000 --engine firebird --database demo.fdb --month 11/2026 --lista 0001,0002 \
  --export out/firebird.xlsx || fail "run no Firebird embutido para XLSX"

as_desk man -P cat faturamento >/tmp/man.en 2>&1 || { cat /tmp/man.en; fail "man faturamento"; }
grep -q "billing application" /tmp/man.en || fail "man faturamento não é a página em inglês"
as_desk man -L pt_BR -P cat faturamento >/tmp/man.pt 2>&1 || { cat /tmp/man.pt; fail "man -L pt_BR faturamento"; }
grep -q "aplicação de faturamento" /tmp/man.pt || fail "man -L pt_BR faturamento não é a página em português"

# The set-up of a checkout, without root and without sudo: the apt-get line
# to run, of the build's and the run's packages only (the tests' with
# --tests), and a stop.
rc=0
as_desk faturamento/scripts/setup.sh >/tmp/setup.out 2>&1 || rc=$?
[ $rc -eq 1 ] || { cat /tmp/setup.out; fail "setup.sh sem sudo saiu com $rc, não 1"; }
line=$(grep "apt-get install" /tmp/setup.out) || { cat /tmp/setup.out; fail "setup.sh não diz o que instalar"; }
for p in build-essential qt6-base-dev libsqlite3-dev; do
  grep -qw -- "$p" <<<"$line" || fail "setup.sh não pede $p: $line"
done
for p in libgtest-dev postgresql clang lintian mmdebstrap; do
  ! grep -qw -- "$p" <<<"$line" || fail "setup.sh sem --tests pede $p: $line"
done
as_desk faturamento/scripts/setup.sh --tests >/tmp/setup.out 2>&1 || true
grep "apt-get install" /tmp/setup.out | grep -qw postgresql || fail "setup.sh --tests não pede postgresql"
cp /home/desk/out/* /tmp/out/

dpkg -L faturamento >/tmp/package.files
apt-get purge -y -q --autoremove faturamento >/tmp/purge.log 2>&1 || { cat /tmp/purge.log; fail "apt-get purge"; }
rm -rf /home/desk
sed -i '/^desk:/d' /etc/passwd /etc/group
state >/tmp/state.after
files >/tmp/files.after
diff -u /tmp/state.before /tmp/state.after || fail "o purge deixou pacotes diferentes de antes"
diff -u /tmp/files.before /tmp/files.after || fail "o purge deixou arquivos diferentes de antes"
echo "sistema limpo: instalação, demo-db, run, man e purge em ordem"
EOF

start=$(date +%s)
rc=0
TMPDIR=$tmp mmdebstrap --variant=minbase --mode=root --format=directory --quiet \
  "${aptopts[@]}" --include=man-db \
  --customize-hook="copy-in $deb $tmp/inside.sh $tmp/checkout /tmp" \
  --customize-hook='mkdir "$1/tmp/out"' \
  --customize-hook="chroot \"\$1\" bash /tmp/inside.sh $version" \
  --customize-hook="sync-out /tmp/out $tmp/out" \
  bookworm "$tmp/root" "${sources[@]}" >mmdebstrap.log 2>&1 || rc=$?
if [ $rc -ne 0 ]; then
  cat mmdebstrap.log
  fail "mmdebstrap (código $rc)"
fi
echo "sistema limpo em $(( $(date +%s) - start )) s"

# What the run in the clean system wrote, read here, where the tools are.
for f in sqlite firebird; do
  pdffonts "out/$f.pdf" >fonts.txt || fail "$f.pdf não é um PDF"
  grep -q "^DejaVuSans .* yes " fonts.txt || { cat fonts.txt; fail "$f.pdf sem a face DejaVu Sans embutida"; }
  ! grep -vE "^(name|---|DejaVuSans)" fonts.txt || fail "$f.pdf embute outra face"
  pdftotext "out/$f.pdf" - | grep -q "Competência: 11/2026" || fail "$f.pdf sem o mês do relatório"
  unzip -l "out/$f.xlsx" | grep -q "xl/worksheets/sheet1.xml" || fail "$f.xlsx não é uma planilha"
done
echo "sistema limpo: pacote $version instalado, usado e removido sem deixar nada"
