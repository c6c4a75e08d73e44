#!/usr/bin/env bash
# The Debian package: built by CPack into a temporary folder, its files where
# the tree puts them, its dependencies those of the libraries it links plus
# what it loads at run time; lintian finds no error in it and the desktop
# entry and metainfo it ships pass their validators.
# debian-package.sh BUILD_DIR VERSION
set -euo pipefail
build=$(cd "$1" && pwd)
want_version=$2
tmp=$(mktemp -d /tmp/faturamento-deb.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FALHOU: $*" >&2; exit 1; }

cd "$tmp"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" >cpack.log 2>&1 || { cat cpack.log; fail "cpack"; }
deb=$(ls "$tmp"/out/faturamento_*.deb)

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/faturamento ./usr/lib/faturamento/_rtl.bpl ./usr/lib/faturamento/_vcl.bpl \
         ./usr/lib/faturamento/PKG_FAI13000.bpl ./usr/share/faturamento/reports/fai13000-01-filial.rpt \
         ./usr/share/applications/br.faturamento.Faturamento.desktop \
         ./usr/share/metainfo/br.faturamento.Faturamento.metainfo.xml \
         ./usr/share/icons/hicolor/scalable/apps/faturamento.svg \
         ./usr/share/icons/hicolor/48x48/apps/faturamento.png \
         ./usr/share/man/man1/faturamento.1.gz ./usr/share/doc/faturamento/copyright \
         ./usr/share/doc/faturamento/changelog.gz; do
  grep -qx -- "$f" <<<"$contents" || fail "o pacote não tem $f"
done
! grep -q "reports/tests" <<<"$contents" || fail "o pacote leva os relatórios de teste"

version=$(dpkg-deb -f "$deb" Version)
[ "$version" = "$want_version" ] || fail "versão do pacote $version, não $want_version"
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6core6 libqt6widgets6 libc6 libsqlite3-0 \
         libqt6sql6-sqlite libqt6sql6-ibase libqt6sql6-psql qt6-qpa-plugins fonts-liberation \
         libfbclient2 libpq5 libxlsxwriter4; do
  grep -qE "(^|, )$d( |,|$)" <<<"$depends" || fail "Depends sem $d: $depends"
done

command -v lintian >/dev/null || fail "lintian não está instalado (scripts/setup.sh)"
lintian --tag-display-limit 0 "$deb" >lintian.log 2>&1 || true
if grep -E "^E: " lintian.log; then fail "lintian"; fi

dpkg-deb -x "$deb" root
desktop-file-validate root/usr/share/applications/br.faturamento.Faturamento.desktop
appstreamcli validate --no-net --strict root/usr/share/metainfo/br.faturamento.Faturamento.metainfo.xml >appstream.log ||
  { cat appstream.log; fail "appstreamcli"; }
[ "$(file -b --mime-type root/usr/share/icons/hicolor/48x48/apps/faturamento.png)" = image/png ] || fail "ícone PNG"
file root/usr/share/icons/hicolor/48x48/apps/faturamento.png | grep -q "48 x 48" || fail "o ícone PNG não tem 48×48"
echo "pacote $(basename "$deb"): conteúdo, dependências, lintian e validadores em ordem"
