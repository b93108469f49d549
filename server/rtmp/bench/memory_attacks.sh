#!/usr/bin/env bash
# Memory under two attacks, on QRZCore with its shipped configuration (and, for the publishers,
# on nginx with its RTMP module beside it when installed):
#  - publishers that never send a key frame, each sending more than its own cap of kept history:
#    the server's RSS must stay within the history total (MaxKeptHistoryMB) plus 64 MB of its
#    start while they publish, and return within 64 MB of its start once they have left;
#  - one connection that uses 200,000 shared-object names with a 1 KB property each: it must be
#    refused ("SharedObject.ObjectCreationFailed"), and the RSS stay within 64 MB of its start
#    during the attack and after the connection closes.
# Prints one line per server and attack; exits non-zero when a bound is passed.
#   bash server/rtmp/bench/memory_attacks.sh [publishers (40)] [MB each (32)] [names (200000)]
#   BUILD_DIR   build folder holding QRZCore (default: build-release, else build)
set -euo pipefail
publishers=${1:-40}
megabytes=${2:-32}
names=${3:-200000}
here=$(cd "$(dirname "$0")/../../.." && pwd)
nginx_optional=1
. "$here/server/rtmp/bench/bench_servers.sh"
attack=$here/server/rtmp/bench/memory_attacks.py
slack_kib=$((64 * 1024))
failed=0

# Runs one attack against a server: its RSS at the start, while the attack holds its connections
# and after they have closed (the lowest seen within 10 s). Sets rss0, rss_during, rss_after and
# attack_line.
measure() {
  local pid=$1
  shift
  rss0=$(rss_kib "$pid")
  rm -f "$work/ctl"
  mkfifo "$work/ctl"
  python3 "$attack" "$@" < "$work/ctl" > "$work/attack.out" &
  local client=$!
  exec 9> "$work/ctl"
  for _ in $(seq 1200); do [ -s "$work/attack.out" ] && break; sleep 0.1; done
  attack_line=$(cat "$work/attack.out")
  # What the server still takes in after the client's last write.
  sleep 2
  rss_during=$(rss_kib "$pid")
  echo >&9
  exec 9>&-
  wait "$client" || true
  rss_after=$rss_during
  for _ in $(seq 20); do
    sleep 0.5
    local now
    now=$(rss_kib "$pid")
    if [ "$now" -lt "$rss_after" ]; then rss_after=$now; fi
  done
}

# check NAME VALUE_KIB LIMIT_KIB
check() {
  if [ "$2" -gt "$3" ]; then
    echo "  FAILED: $1 grew by $(($2 / 1024)) MB, bound $(($3 / 1024)) MB"
    failed=1
  fi
}

start_qrzcore
wait_port "$qrz_port" || { echo "QRZCore does not listen on $qrz_port" >&2; exit 1; }
total_mb=$(sed -n 's#.*name="MaxKeptHistoryMB"[^>]*>\([0-9]*\)<.*#\1#p' "$work/qrz/Config/QRZ_Configure.xml")
total_mb=${total_mb:-256}
if [ "$with_nginx" = 1 ]; then
  start_nginx "application live { live on; }"
  wait_port "$nginx_port" || { echo "nginx does not listen on $nginx_port" >&2; exit 1; }
fi

report_line() {
  echo "$1 $2: start=$((rss0 / 1024))MB during=$((rss_during / 1024))MB (+$(((rss_during - rss0) / 1024))) after=$((rss_after / 1024))MB (+$(((rss_after - rss0) / 1024))) [$attack_line]"
}

measure "$qrz_pid" publishers "$qrz_port" "$publishers" "$megabytes"
report_line QRZCore "publishers-without-key-frames (history total ${total_mb} MB)"
check "QRZCore during the publishers" $((rss_during - rss0)) $((total_mb * 1024 + slack_kib))
check "QRZCore after the publishers" $((rss_after - rss0)) "$slack_kib"
if [ "$with_nginx" = 1 ]; then
  measure "$nginx_pid" publishers "$nginx_port" "$publishers" "$megabytes"
  report_line nginx "publishers-without-key-frames"
fi

measure "$qrz_pid" shared-objects "$qrz_port" "$names" 1024
report_line QRZCore "shared-object-names"
check "QRZCore during the shared objects" $((rss_during - rss0)) "$slack_kib"
check "QRZCore after the shared objects" $((rss_after - rss0)) "$slack_kib"
case "$attack_line" in
  *"refused=0 "*|"") echo "  FAILED: the connection got no refusal"; failed=1 ;;
esac
uptime
exit "$failed"
