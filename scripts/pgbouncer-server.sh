#!/usr/bin/env bash
# A throw-away pgbouncer for the tests (see with-servers.sh), in transaction
# pooling mode on 127.0.0.1, in front of the run's PostgreSQL server
# (FATURAMENTO_TEST_PG, which pg-server.sh has printed before this runs).
#   start DIR   write its configuration into DIR and start it on a free port;
#               print FATURAMENTO_TEST_PGBOUNCER (the connection string
#               through it); exit 3 when pgbouncer is not installed or there
#               is no server to put it in front of
#   stop DIR    stop the pgbouncer started in DIR
# pgbouncer refuses to run as root: as root it runs as the 'postgres' user.
set -euo pipefail
bin=${FATURAMENTO_PGBOUNCER:-/usr/sbin/pgbouncer}
verb=${1:-}
dir=${2:-}
[ -n "$verb" ] && [ -n "$dir" ] || { echo "uso: $0 start|stop DIR" >&2; exit 2; }

run_as=()
[ "$(id -u)" -eq 0 ] && run_as=(runuser -u postgres --)

case "$verb" in
  start)
    [ -x "$bin" ] || exit 3
    server=${FATURAMENTO_TEST_PG:-}
    [ -n "$server" ] || exit 3
    pg_port=$(sed -n 's/.*port=\([0-9]*\).*/\1/p' <<<"$server")
    pg_user=$(sed -n 's/.*user=\([^ ]*\).*/\1/p' <<<"$server")
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    mkdir -p "$dir"
    chmod 755 "$dir"
    [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
    # Every database of the server under its own name; the servers' user
    # for every client (auth_type any: the server trusts loopback already).
    cat >"$dir/pgbouncer.ini" <<INI
[databases]
* = host=127.0.0.1 port=$pg_port user=$pg_user

[pgbouncer]
listen_addr = 127.0.0.1
listen_port = $port
unix_socket_dir =
auth_type = any
pool_mode = transaction
max_client_conn = 500
default_pool_size = 4
server_reset_query =
logfile = $dir/pgbouncer.log
pidfile = $dir/pgbouncer.pid
INI
    [ "$(id -u)" -eq 0 ] && chown postgres "$dir/pgbouncer.ini"
    "${run_as[@]}" "$bin" -d -q "$dir/pgbouncer.ini" || { cat "$dir/pgbouncer.log" >&2 2>/dev/null; exit 1; }
    for _ in $(seq 1 100); do
      (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
      sleep 0.1
    done
    echo "FATURAMENTO_TEST_PGBOUNCER=host=127.0.0.1 port=$port dbname=postgres user=$pg_user"
    ;;
  stop)
    [ -f "$dir/pgbouncer.pid" ] || exit 0
    pid=$(cat "$dir/pgbouncer.pid")
    kill "$pid" 2>/dev/null || exit 0
    for _ in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || exit 0
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
    ;;
  *)
    echo "uso: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
