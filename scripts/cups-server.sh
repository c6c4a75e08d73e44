#!/usr/bin/env bash
# A private CUPS spooler for the tests: the packaged cupsd, never the
# system's, listening only on a Unix socket in DIR, with its configuration,
# spool, state and logs under DIR.
#
#   cups-server.sh start DIR [PID]  prints FATURAMENTO_TEST_CUPS=DIR/cups.sock
#                             (what CUPS_SERVER names for the clients) and
#                             FATURAMENTO_TEST_CUPS_DIR=DIR; exit 3: not
#                             installed. With PID, the spooler also stops
#                             when that process ends, however it ends (a
#                             test that starts a spooler of its own).
#   cups-server.sh stop DIR   stops it and waits until it is gone
#
# Queues are the tests' own (lpadmin), on this spooler's backend
# sink:FOLDER, which keeps each job in FOLDER: JOB.data (the document as the
# queue received it) and JOB.args (the backend's arguments, one a line: job
# id, user, title, copies, options). When FOLDER holds a file "delay", the
# backend first sleeps that many seconds; when it holds a file "fail", the
# job fails with the file's text as the reason.
set -uo pipefail

cupsd=/usr/sbin/cupsd
lib=/usr/lib/cups

verb=${1:-}
dir=${2:-}
[ -n "$verb" ] && [ -n "$dir" ] || { echo "uso: $0 start DIR [PID] | stop DIR" >&2; exit 2; }

start() {
  local owner=${1:-}
  if [ ! -x "$cupsd" ] || [ ! -d "$lib/daemon" ] || ! command -v lpstat >/dev/null; then
    echo "Spooler CUPS não instalado (cups-daemon, cups-client)" >&2
    exit 3
  fi
  # The spooler runs its backends as another user and refuses to run as
  # anyone but root with a user of its own for them.
  if [ "$(id -u)" -ne 0 ]; then
    echo "O spooler CUPS de teste precisa de root" >&2
    exit 3
  fi
  dir=$(cd "$dir" && pwd)
  # The spooler refuses programs in folders others may write to.
  chmod 755 "$dir"
  mkdir -p "$dir/root" "$dir/spool" "$dir/cache" "$dir/state" "$dir/tmp" "$dir/log" "$dir/sbin/backend"
  chmod 710 "$dir/spool"
  chown root:lp "$dir/spool" "$dir/cache" "$dir/state" "$dir/tmp"
  chmod 1770 "$dir/tmp"
  local e
  for e in "$lib"/*; do
    [ "$(basename "$e")" = backend ] || ln -sfn "$e" "$dir/sbin/"
  done
  for e in "$lib"/backend/*; do ln -sfn "$e" "$dir/sbin/backend/"; done
  # Run as root (no permission for others): the folders they write to are
  # the tests'.
  cat >"$dir/sbin/backend/sink" <<'EOF'
#!/bin/sh
[ $# -eq 0 ] && { echo 'direct sink "Unknown" "Test sink"'; exit 0; }
out=${DEVICE_URI#sink:}
[ -f "$out/delay" ] && sleep "$(cat "$out/delay")"
if [ -f "$out/fail" ]; then
  echo "ERROR: $(cat "$out/fail")" >&2
  exit 1
fi
if [ -n "${6:-}" ]; then cp "$6" "$out/$1.part"; else cat >"$out/$1.part"; fi || exit 1
printf '%s\n' "$1" "$2" "$3" "$4" "$5" >"$out/$1.args"
mv "$out/$1.part" "$out/$1.data"
EOF
  chmod 700 "$dir/sbin/backend/sink"

  cat >"$dir/cupsd.conf" <<EOF
Listen $dir/cups.sock
WebInterface No
Browsing No
LogLevel warn
MaxLogSize 0
DefaultAuthType None
JobRetryInterval 1
PreserveJobFiles No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
  cat >"$dir/cups-files.conf" <<EOF
ServerRoot $dir/root
RequestRoot $dir/spool
CacheDir $dir/cache
StateDir $dir/state
TempDir $dir/tmp
ServerBin $dir/sbin
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
User lp
Group lp
SystemGroup root
EOF
  # Own session, so that stop takes the spooler and whatever it started.
  setsid "$cupsd" -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" >"$dir/log/cupsd.out" 2>&1 </dev/null &
  echo $! >"$dir/cupsd.pid"
  local i
  for i in $(seq 1 100); do
    CUPS_SERVER="$dir/cups.sock" lpstat -r 2>/dev/null | grep -q 'is running' && {
      if [ -n "$owner" ]; then
        # Detached from every output, or whoever reads this script's would
        # wait for it.
        setsid "$0" watch "$dir" "$owner" </dev/null >/dev/null 2>&1 &
      fi
      echo "FATURAMENTO_TEST_CUPS=$dir/cups.sock"
      echo "FATURAMENTO_TEST_CUPS_DIR=$dir"
      return 0
    }
    kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null || break
    sleep 0.1
  done
  echo "O spooler CUPS não iniciou:" >&2
  cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null
  stop
  exit 1
}

stop() {
  [ -r "$dir/cupsd.pid" ] || return 0
  local pid i
  pid=$(cat "$dir/cupsd.pid")
  kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null
  for i in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL -- "-$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  rm -f "$dir/cupsd.pid"
}

watch() {
  local owner=$1
  while kill -0 "$owner" 2>/dev/null && [ -r "$dir/cupsd.pid" ]; do sleep 0.5; done
  stop
}

case "$verb" in
  start) start "${3:-}" ;;
  stop) stop ;;
  watch) watch "${3:?}" ;;
  *) echo "uso: $0 start DIR [PID] | stop DIR" >&2; exit 2 ;;
esac
