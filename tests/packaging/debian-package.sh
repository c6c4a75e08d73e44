#!/usr/bin/env bash
# The Debian package: built by CPack into a temporary folder, its files where
# the tree puts them, its dependencies those of the libraries it links plus
# what it loads at run time; hardened, with no maintainer script; lintian's
# pedantic run finds nothing in it but the tags named below, and the desktop
# entry and metainfo it ships pass their validators.
# debian-package.sh BUILD_DIR VERSION [hardened|plain]
# A plain build (the sanitizer one, never packaged for use) is not held to
# the hardening checks.
set -euo pipefail
build=$(cd "$1" && pwd)
want_version=$2
hardened=${3:-hardened}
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
         ./usr/share/man/man1/faturamento.1.gz ./usr/share/man/pt_BR/man1/faturamento.1.gz \
         ./usr/share/doc/faturamento/copyright \
         ./usr/share/doc/faturamento/changelog.gz; do
  grep -qx -- "$f" <<<"$contents" || fail "o pacote não tem $f"
done
! grep -q "reports/tests" <<<"$contents" || fail "o pacote leva os relatórios de teste"

version=$(dpkg-deb -f "$deb" Version)
[ "$version" = "$want_version" ] || fail "versão do pacote $version, não $want_version"
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6core6 libqt6widgets6 libc6 libsqlite3-0 \
         libqt6sql6-sqlite libqt6sql6-ibase libqt6sql6-psql qt6-qpa-plugins \
         firebird3.0-server-core qt6-translations-l10n fonts-liberation fonts-dejavu-core \
         libfbclient2 libpq5 libxlsxwriter4; do
  grep -qE "(^|, )$d( |,|$)" <<<"$depends" || fail "Depends sem $d: $depends"
done

# The packages live in a private folder found through RUNPATH: no ldconfig,
# and no maintainer script at all.
scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar t | grep -E "(preinst|postinst|prerm|postrm|triggers)$" || true)
[ -z "$scripts" ] || fail "o pacote tem scripts de manutenção: $scripts"

# Every tag of lintian's pedantic run fails the test, but those that stay
# for a reason, each named here and in docs/packages.md.
command -v lintian >/dev/null || fail "lintian não está instalado (scripts/setup.sh --tests)"
lintian --pedantic --display-info --display-experimental --tag-display-limit 0 "$deb" >lintian.log 2>&1 || true
allowed=(
  # Portuguese messages: "excede" is a word of the language, not a misspelling.
  "spelling-error-in-binary excede exceed "
)
[ "$hardened" = hardened ] || allowed+=("hardening-no-")
tags=$(grep -E "^[EWIPX]: " lintian.log || true)
for a in "${allowed[@]}"; do
  tags=$(grep -vF -- "$a" <<<"$tags" || true)
done
[ -z "$tags" ] || { cat lintian.log; fail "lintian --pedantic: $tags"; }

dpkg-deb -x "$deb" root
# Hardened as dpkg-buildflags builds: every object of ours bound at start,
# with read-only relocations, fortified where it calls a checked function.
if [ "$hardened" = hardened ]; then
  for f in root/usr/bin/faturamento root/usr/lib/faturamento/*.bpl; do
    grep -qE "BIND_NOW|FLAGS.*NOW" <<<"$(readelf -d "$f")" || fail "$f sem bindnow"
    grep -q GNU_RELRO <<<"$(readelf -lW "$f")" || fail "$f sem relro"
  done
  grep -q "DYN (Position-Independent Executable" <<<"$(readelf -h root/usr/bin/faturamento)" || fail "executável sem PIE"
  grep -q "__[a-z]*_chk" <<<"$(readelf --dyn-syms -W root/usr/bin/faturamento)" || fail "executável sem fortify"
fi
desktop-file-validate root/usr/share/applications/br.faturamento.Faturamento.desktop
appstreamcli validate --no-net --strict root/usr/share/metainfo/br.faturamento.Faturamento.metainfo.xml >appstream.log ||
  { cat appstream.log; fail "appstreamcli"; }
# The release the metainfo names is the package's version.
grep -q "<release version=\"$want_version\"" root/usr/share/metainfo/br.faturamento.Faturamento.metainfo.xml ||
  fail "a metainfo não nomeia a versão $want_version"
[ "$(file -b --mime-type root/usr/share/icons/hicolor/48x48/apps/faturamento.png)" = image/png ] || fail "ícone PNG"
file root/usr/share/icons/hicolor/48x48/apps/faturamento.png | grep -q "48 x 48" || fail "o ícone PNG não tem 48×48"
echo "pacote $(basename "$deb"): conteúdo, dependências, lintian e validadores em ordem"
