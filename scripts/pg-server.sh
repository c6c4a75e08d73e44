#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests (see with-servers.sh).
#   start DIR   initdb into DIR/data, start the server on 127.0.0.1 on a free
#               port with its socket in DIR; print the environment the tests
#               read; exit 3 when PostgreSQL is not installed
#   stop DIR    stop the server started in DIR
#   standby DIR PORT
#               make DIR a hot standby of the server on 127.0.0.1:PORT
#               (pg_basebackup -R) and start it like start; stop as above
# A start on a DIR whose cluster exists starts that cluster again on its own
# port (a test that stops and restarts its server uses this).
# The cluster trusts loopback connections (it lives only as long as the run
# and listens only on 127.0.0.1), except for the role faturamento_senha,
# which must give its password.
# initdb refuses to run as root, so as root the cluster belongs to the
# 'postgres' user.
set -euo pipefail
bin=${FATURAMENTO_PG_BIN:-/usr/lib/postgresql/15/bin}
verb=${1:-}
dir=${2:-}
[ -n "$verb" ] && [ -n "$dir" ] || { echo "uso: $0 start|stop DIR" >&2; exit 2; }

owner=$(id -un)
[ "$(id -u)" -eq 0 ] && owner=postgres
# Runs a command as the cluster's owner.
as_owner() {
  if [ "$(id -un)" = "$owner" ]; then "$@"; else runuser -u "$owner" -- "$@"; fi
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])' 2>/dev/null && return
  local p
  for p in $(shuf -i 20000-60000 -n 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
  done
  return 1
}

launch() {
  as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null \
    || { cat "$dir/server.log" >&2; exit 1; }
  echo "FATURAMENTO_TEST_PG=host=127.0.0.1 port=$port dbname=postgres user=$owner"
  echo "FATURAMENTO_TEST_PG_DATA=$dir/data"
  echo "FATURAMENTO_TEST_PG_BIN=$bin"
}

case "$verb" in
  standby)
    primary=${3:-}
    [ -n "$primary" ] || { echo "uso: $0 standby DIR PORTA_DO_PRIMÁRIO" >&2; exit 2; }
    [ -x "$bin/pg_basebackup" ] || exit 3
    mkdir -p "$dir"
    chmod 755 "$dir"
    if [ "$(id -u)" -eq 0 ]; then chown "$owner" "$dir"; fi
    as_owner "$bin/pg_basebackup" -D "$dir/data" -R -X stream -c fast -h 127.0.0.1 -p "$primary" -U "$owner" \
      >"$dir/basebackup.log" 2>&1 || { cat "$dir/basebackup.log" >&2; exit 1; }
    port=$(free_port)
    echo "$port" >"$dir/port"
    launch
    ;;
  start)
    [ -x "$bin/initdb" ] && [ -x "$bin/pg_ctl" ] || exit 3
    id "$owner" >/dev/null 2>&1 || { echo "usuário '$owner' não existe" >&2; exit 1; }
    mkdir -p "$dir"
    chmod 755 "$dir"
    if [ "$(id -u)" -eq 0 ]; then chown "$owner" "$dir"; fi
    if [ -f "$dir/port" ] && [ -d "$dir/data" ]; then
      port=$(cat "$dir/port")
    else
      as_owner "$bin/initdb" -D "$dir/data" -U "$owner" --auth=trust --encoding=UTF8 --locale=C.UTF-8 \
        >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
      # One role signs in with a password, so that the tests can check
      # credentials the server refuses (the tests create it).
      sed -i '1i host all faturamento_senha 127.0.0.1/32 scram-sha-256' "$dir/data/pg_hba.conf"
      port=$(free_port)
      echo "$port" >"$dir/port"
    fi
    # -w waits until the server accepts connections.
    launch
    ;;
  stop)
    [ -f "$dir/data/postmaster.pid" ] || exit 0
    as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
    ;;
  *)
    echo "uso: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
