#!/usr/bin/env bash
# Runs a command (the test suite) with the database servers the server tests
# use, each started on 127.0.0.1 from a throw-away data folder and stopped,
# with its folder removed, however the command ends.
#
# Each server has a script scripts/<name>-server.sh with two verbs:
#   start DIR   starts the server with its data in DIR; prints KEY=VALUE lines
#               (the environment the tests read) on standard output; exits 3
#               when the server's programs are not installed
#   stop DIR    stops the server started in DIR
# With FATURAMENTO_TEST_SERVERS=required (CI) a server that is installed but
# does not start fails the run; one that is not installed is skipped with a
# line saying so, and its tests skip themselves.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/faturamento-servers.XXXXXX")
chmod 755 "$work"
started=()

cleanup() {
  local s
  for s in "${started[@]}"; do
    "$here/$s-server.sh" stop "$work/$s" >/dev/null 2>&1 || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

for script in "$here"/*-server.sh; do
  [ -e "$script" ] || continue
  name=$(basename "$script" -server.sh)
  mkdir -p "$work/$name"
  out=$("$script" start "$work/$name")
  rc=$?
  if [ $rc -eq 0 ]; then
    started+=("$name")
    while IFS= read -r line; do
      [[ "$line" == *=* ]] && export "${line?}"
    done <<<"$out"
  elif [ $rc -eq 3 ]; then
    echo "Servidor '$name' não instalado: os testes dele serão pulados." >&2
  else
    started+=("$name")
    echo "Servidor '$name' não iniciou (código $rc)." >&2
    if [ "${FATURAMENTO_TEST_SERVERS:-}" = required ]; then exit 1; fi
  fi
done

"$@"
