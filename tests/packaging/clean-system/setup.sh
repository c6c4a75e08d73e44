# Run as root inside the clean system by ../clean-system.sh setup: the
# checkout's ./run.sh on a machine that has nothing yet, then the README's
# headless example as a user who is not root.
set -euo pipefail
export LC_ALL=C.UTF-8
fail() { echo "FALHOU (sistema limpo): $*" >&2; exit 1; }
names() { dpkg-query -W -f='${Package}\n' | sort; }
names >/tmp/before
# mmdebstrap keeps services from starting while it works; the set-up's own
# way of doing so is what is tried here, so its file is put aside meanwhile.
policy=/usr/sbin/policy-rc.d
[ -e $policy ] && mv $policy /tmp/policy-rc.d.mmdebstrap
mv /tmp/checkout /opt/faturamento
cd /opt/faturamento
rc=0
env -u DISPLAY -u WAYLAND_DISPLAY ./run.sh </dev/null >/tmp/run.log 2>&1 || rc=$?
grep -q "Não há tela gráfica" /tmp/run.log && [ $rc -eq 1 ] ||
  { tail -40 /tmp/run.log; fail "./run.sh saiu com $rc"; }
[ -x build/bin/faturamento ] || fail "./run.sh não construiu o programa"
names >/tmp/after
installed=$(comm -13 /tmp/before /tmp/after)
for p in qt6-base-dev libfbclient2 firebird3.0-server-core qt6-translations-l10n fonts-dejavu-core; do
  grep -qx -- "$p" <<<"$installed" || fail "./run.sh não instalou $p"
done
for p in libgtest-dev libbenchmark-dev postgresql firebird3.0-server clang lintian mmdebstrap sqlite3 poppler-utils; do
  ! grep -qx -- "$p" <<<"$installed" || fail "./run.sh instalou o pacote de testes $p"
done
[ ! -e $policy ] || fail "./run.sh deixou $policy"
[ -e /tmp/policy-rc.d.mmdebstrap ] && mv /tmp/policy-rc.d.mmdebstrap $policy

# The README's example, from the checkout's folder, as a user who is not root.
echo "desk:x:1000:1000::/home/desk:/bin/bash" >>/etc/passwd
echo "desk:x:1000:" >>/etc/group
mkdir -p /home/desk && chown 1000:1000 /home/desk
setpriv --reuid=1000 --regid=1000 --clear-groups env -i HOME=/home/desk PATH=/usr/bin:/bin LANG=C.UTF-8 \
  bash -euo pipefail /tmp/example.sh || fail "o exemplo do README"
cp /home/desk/resumo/* /tmp/out/

# The README's installing, with what ./run.sh installed: into a prefix, and
# as a Debian package (here as root, where the README says sudo).
cmake --install build --prefix /root/.local >/tmp/install.log 2>&1 || { cat /tmp/install.log; fail "cmake --install"; }
[ "$(/root/.local/bin/faturamento --version)" = "$(build/bin/faturamento --version)" ] || fail "o programa instalado"
(cd build && cpack -G DEB) >/tmp/cpack.log 2>&1 || { cat /tmp/cpack.log; fail "cpack -G DEB"; }
DEBIAN_FRONTEND=noninteractive apt-get install -y -q ./build/faturamento_*.deb >/tmp/apt.log 2>&1 ||
  { cat /tmp/apt.log; fail "apt-get install ./build/faturamento_*.deb"; }
[ -x /usr/bin/faturamento ] || fail "o pacote não instalou /usr/bin/faturamento"
echo "sistema limpo: ./run.sh instalou só o que a construção e o programa pedem"
