#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite headless, with the database
# servers the server tests use started for the run and stopped after it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/setup.sh" --tests
export QT_QPA_PLATFORM=offscreen
cd "$here/build"
"$here/scripts/with-servers.sh" ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
