#!/usr/bin/env bash
# A private Firebird server for the tests: the packaged /usr/sbin/firebird,
# never the system service, on 127.0.0.1 and a free port, with its
# configuration, security database, lock folder and databases under DIR.
#
#   fb-server.sh start DIR [PORT]  prints FATURAMENTO_TEST_FB=127.0.0.1/PORT,
#                                  FATURAMENTO_TEST_FB_DIR (where the server
#                                  may create databases), ISC_USER and
#                                  ISC_PASSWORD; exit 3: not installed
#   fb-server.sh stop DIR          stops it and waits until it is gone
#
# A test that stops and starts a server under a running host starts its own
# with this script (passing PORT to come back on the same one).
set -uo pipefail

server=/usr/sbin/firebird
lib=/usr/lib/x86_64-linux-gnu/firebird/3.0
secdb=/var/lib/firebird/3.0/system/security3.fdb
pwfile=/etc/firebird/3.0/SYSDBA.password

verb=${1:-}
dir=${2:-}
[ -n "$verb" ] && [ -n "$dir" ] || { echo "uso: $0 start|stop DIR [PORTA]" >&2; exit 2; }

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

start() {
  local port=${1:-}
  if [ ! -x "$server" ] || [ ! -d "$lib" ] || [ ! -r "$secdb" ] || [ ! -r "$pwfile" ]; then
    echo "Firebird server não instalado (firebird3.0-server)" >&2
    exit 3
  fi
  local password
  password=$(sed -n 's/^ISC_PASSWORD=//p' "$pwfile" | head -n 1)
  password=${password#\"}; password=${password%\"}
  [ -n "$password" ] || { echo "Sem senha de SYSDBA em $pwfile" >&2; exit 1; }

  mkdir -p "$dir/root" "$dir/lock" "$dir/db"
  local e name
  for e in "$lib"/*; do
    name=$(basename "$e")
    case "$name" in firebird.conf|databases.conf) continue ;; esac
    ln -sfn "$e" "$dir/root/$name"
  done
  cp "$secdb" "$dir/security3.fdb"
  sed "s|^security.db *=.*|security.db = $dir/security3.fdb|" "$lib/databases.conf" >"$dir/root/databases.conf"
  [ -n "$port" ] || port=$(free_port) || { echo "Sem porta livre" >&2; exit 1; }
  {
    cat "$lib/firebird.conf"
    printf '\n# Private test server\nRemoteServicePort = %s\nRemoteBindAddress = 127.0.0.1\n' "$port"
    printf 'SecurityDatabase = %s\nServerMode = Super\n' "$dir/security3.fdb"
  } >"$dir/root/firebird.conf"

  # Own session, so that stop takes the server and whatever it started.
  FIREBIRD="$dir/root" FIREBIRD_LOCK="$dir/lock" setsid "$server" >"$dir/server.log" 2>&1 </dev/null &
  echo $! >"$dir/server.pid"

  local i
  for i in $(seq 1 100); do
    if ISC_USER=SYSDBA ISC_PASSWORD="$password" FIREBIRD="$dir/root" \
       fbsvcmgr "127.0.0.1/$port:service_mgr" -info_server_version >/dev/null 2>&1; then
      echo "FATURAMENTO_TEST_FB=127.0.0.1/$port"
      echo "FATURAMENTO_TEST_FB_DIR=$dir/db"
      echo "ISC_USER=SYSDBA"
      echo "ISC_PASSWORD=$password"
      return 0
    fi
    if ! kill -0 "$(cat "$dir/server.pid")" 2>/dev/null; then
      echo "O servidor Firebird terminou ao iniciar:" >&2
      cat "$dir/server.log" >&2
      exit 1
    fi
    sleep 0.1
  done
  echo "O servidor Firebird não respondeu na porta $port" >&2
  stop
  exit 1
}

stop() {
  [ -r "$dir/server.pid" ] || return 0
  local pid i
  pid=$(cat "$dir/server.pid")
  kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null
  for i in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL -- "-$pid" 2>/dev/null
  # The server is this script's child only when started by the same shell.
  wait "$pid" 2>/dev/null
  for i in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$dir/server.pid"
}

case "$verb" in
  start) start "${3:-}" ;;
  stop) stop ;;
  *) echo "uso: $0 start|stop DIR [PORTA]" >&2; exit 2 ;;
esac
