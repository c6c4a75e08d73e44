# Run as root inside the clean system by ../clean-system.sh: the package
# installed, used as a user who is not root, and purged.
# package.sh VERSION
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
# What the program loads and never links came with it: Qt's Portuguese texts
# and the embedded Firebird engine (the databases below use it).
[ -s /usr/share/qt6/translations/qtbase_pt_BR.qm ] || fail "sem as traduções do Qt (qtbase_pt_BR.qm)"
ls /usr/lib/*/firebird/3.0/plugins/libEngine12.so >/dev/null || fail "sem o motor embutido do Firebird"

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
