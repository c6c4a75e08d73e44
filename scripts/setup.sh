#!/usr/bin/env bash
# Installs the Debian packages that building and running the program need
# (only those missing), then configures and builds into build/.
#   scripts/setup.sh           what ./run.sh needs
#   scripts/setup.sh --tests   that and what the test suite and CI need
# As a user who is not root it installs through sudo; without sudo it prints
# the apt-get line to run as root and stops.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

tests=
case "${1:-}" in
  "") ;;
  --tests) tests=1 ;;
  *) echo "Uso: scripts/setup.sh [--tests]" >&2; exit 2 ;;
esac

# Building, and everything the program loads when it runs (the package's
# Depends: the SQL drivers, the embedded Firebird engine, Qt's translations,
# the faces of the forms and of the reports).
build_run_pkgs=(
  build-essential cmake ninja-build pkg-config file
  qt6-base-dev libgl-dev qt6-qpa-plugins qt6-translations-l10n
  libqt6sql6-sqlite libqt6sql6-ibase libqt6sql6-psql
  libsqlite3-dev
  firebird-dev libfbclient2 firebird3.0-server-core
  libpq-dev
  libxlsxwriter-dev libcups2-dev
  fonts-liberation fonts-dejavu-core
  librsvg2-bin
)
# The tests and CI: GoogleTest and Google Benchmark, the database servers and
# tools the server tests start, the checkers of the outputs and the package,
# clang and its sanitizer runtimes, and mmdebstrap for the clean-system test.
test_pkgs=(
  libgtest-dev libbenchmark-dev
  sqlite3
  firebird3.0-server firebird3.0-utils
  postgresql
  poppler-utils xauth xvfb unzip python3-openpyxl
  lintian desktop-file-utils appstream
  clang libclang-rt-14-dev
  mmdebstrap
  cups-daemon cups-client
)

pkgs=("${build_run_pkgs[@]}")
[ -n "$tests" ] && pkgs+=("${test_pkgs[@]}")
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then
      sudo_cmd=(sudo)
    else
      echo "Faltam pacotes do Debian e não há sudo para instalá-los." >&2
      echo "Instale-os como root e rode este comando de novo:" >&2
      echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
      exit 1
    fi
  fi
  echo "Instalando pacotes: ${missing[*]}"
  # Noninteractive: the Firebird server's package then asks no SYSDBA password
  # and generates one into /etc/firebird/3.0/SYSDBA.password (read by the test
  # server script).
  export DEBIAN_FRONTEND=noninteractive

  # What the install needs of the system's configuration lasts only as long as
  # the install: taken away again on every way out.
  own_files=()
  own_dirs=()
  restore() {
    local f
    for f in "${own_files[@]}"; do "${sudo_cmd[@]}" rm -f "$f"; done
    for f in "${own_dirs[@]}"; do "${sudo_cmd[@]}" rmdir --ignore-fail-on-non-empty "$f"; done
    own_files=()
    own_dirs=()
  }
  trap restore EXIT
  # The Firebird server's package starts its system service from its install
  # script, which fails the install where there is no init system; the tests
  # start private servers of their own, so no service is started here.
  policy=/usr/sbin/policy-rc.d
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee "$policy" >/dev/null
    own_files+=("$policy")
    "${sudo_cmd[@]}" chmod 755 "$policy"
  fi
  # The tests start their own PostgreSQL clusters; the server's package must
  # not make a system cluster of its own while it installs. A later install
  # of a server by the user makes its cluster as usual.
  if [[ " ${missing[*]} " == *" postgresql "* ]]; then
    dropin=/etc/postgresql-common/createcluster.d/faturamento-setup.conf
    for d in /etc/postgresql-common "$(dirname "$dropin")"; do
      if [ ! -d "$d" ]; then
        "${sudo_cmd[@]}" mkdir "$d"
        own_dirs=("$d" "${own_dirs[@]}")
      fi
    done
    echo "create_main_cluster = false" | "${sudo_cmd[@]}" tee "$dropin" >/dev/null
    own_files+=("$dropin")
  fi

  "${sudo_cmd[@]}" apt-get update -qq </dev/null
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold "${missing[@]}" </dev/null
  restore
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$(nproc)"
