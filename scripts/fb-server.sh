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

# A port nothing answers on; the server may still lose it to another program
# before it binds, and then start tries another.
answers() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

free_port() {
  local p
  while :; do
    p=$((20000 + RANDOM % 40000))
    answers "$p" || { echo "$p"; return; }
  done
}

# 0: the server answers; 1: it ended; 2: it never answered; 3: the port is taken.
launch() {
  local port=$1 password=$2
  # Whatever answers there already is not this server.
  answers "$port" && return 3
  {
    cat "$lib/firebird.conf"
    printf '\n# Private test server\nRemoteServicePort = %s\nRemoteBindAddress = 127.0.0.1\n' "$port"
    printf 'SecurityDatabase = %s\nServerMode = Super\n' "$dir/security3.fdb"
  } >"$dir/root/firebird.conf"
  # Own session, so that stop takes the server and whatever it started.
  FIREBIRD="$dir/root" FIREBIRD_LOCK="$dir/lock" setsid "$server" >"$dir/server.log" 2>&1 </dev/null &
  echo $! >"$dir/server.pid"
  # A deadline, not a count of tries: on a loaded machine (the suite runs its
  # tests side by side) each try of the service manager itself takes long.
  local deadline=$((SECONDS + 30))
  while [ $SECONDS -lt $deadline ]; do
    ISC_USER=SYSDBA ISC_PASSWORD="$password" FIREBIRD="$dir/root" \
      fbsvcmgr "127.0.0.1/$port:service_mgr" -info_server_version >/dev/null 2>&1 && return 0
    kill -0 "$(cat "$dir/server.pid")" 2>/dev/null || { rm -f "$dir/server.pid"; return 1; }
    sleep 0.1
  done
  return 2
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
  local attempt rc
  for attempt in 1 2 3 4 5; do
    local p=${port:-$(free_port)}
    launch "$p" "$password"
    rc=$?
    if [ $rc -eq 0 ]; then
      echo "FATURAMENTO_TEST_FB=127.0.0.1/$p"
      echo "FATURAMENTO_TEST_FB_DIR=$dir/db"
      echo "ISC_USER=SYSDBA"
      echo "ISC_PASSWORD=$password"
      return 0
    fi
    [ $rc -eq 1 ] || [ $rc -eq 3 ] && [ -z "$port" ] && continue  # another port
    break
  done
  if [ $rc -eq 3 ]; then
    echo "A porta $port de 127.0.0.1 já está em uso" >&2
  elif [ $rc -eq 1 ]; then
    echo "O servidor Firebird terminou ao iniciar:" >&2
    cat "$dir/server.log" >&2
  else
    echo "O servidor Firebird não respondeu" >&2
    stop
  fi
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
