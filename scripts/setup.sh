#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (only those
# missing), then configures and builds into build/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

pkgs=(build-essential cmake ninja-build pkg-config
      qt6-base-dev libqt6sql6-sqlite libqt6sql6-ibase libgl-dev qt6-translations-l10n
      libsqlite3-dev sqlite3
      firebird3.0-server firebird3.0-server-core firebird3.0-utils libfbclient2 firebird-dev
      libqt6sql6-psql libpq-dev postgresql
      libgtest-dev libbenchmark-dev
      fonts-liberation poppler-utils xauth xvfb
      librsvg2-bin file lintian desktop-file-utils appstream
      libxlsxwriter-dev unzip python3-openpyxl
      libcups2-dev)
# The private print spooler of the print tests (scripts/cups-server.sh).
pkgs+=(cups-daemon cups-client)
missing=()
# clang and its sanitizer runtimes: the sanitizer and fuzzer builds of CI.
pkgs+=(clang libclang-rt-14-dev)
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Instalando pacotes: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  # Noninteractive: the Firebird server's package then asks no SYSDBA password
  # and generates one into /etc/firebird/3.0/SYSDBA.password (read by the test
  # server script).
  export DEBIAN_FRONTEND=noninteractive
  # The tests start their own PostgreSQL clusters; the package must not make
  # a system cluster of its own.
  if [[ " ${missing[*]} " == *" postgresql "* ]] && [ ! -e /etc/postgresql-common/createcluster.conf ]; then
    "${sudo_cmd[@]}" mkdir -p /etc/postgresql-common
    echo "create_main_cluster = false" | "${sudo_cmd[@]}" tee /etc/postgresql-common/createcluster.conf >/dev/null
  fi
  # The Firebird server's package starts its system service from its install
  # script, which fails the install where there is no init system; the tests
  # start private servers of their own, so no service is started here.
  policy=/usr/sbin/policy-rc.d
  own_policy=
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee "$policy" >/dev/null
    "${sudo_cmd[@]}" chmod 755 "$policy"
    own_policy=1
  fi
  "${sudo_cmd[@]}" apt-get update -qq </dev/null
  rc=0
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold "${missing[@]}" </dev/null || rc=$?
  [ -n "$own_policy" ] && "${sudo_cmd[@]}" rm -f "$policy"
  [ $rc -eq 0 ] || exit $rc
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$(nproc)"
