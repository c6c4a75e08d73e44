#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (only those
# missing), then configures and builds into build/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

pkgs=(build-essential cmake ninja-build pkg-config
      qt6-base-dev libqt6sql6-sqlite libqt6sql6-ibase libgl-dev
      libsqlite3-dev sqlite3
      firebird3.0-server-core firebird3.0-utils libfbclient2 firebird-dev
      libqt6sql6-psql
      libgtest-dev libbenchmark-dev
      fonts-liberation poppler-utils xauth xvfb)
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
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq </dev/null
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$(nproc)"
