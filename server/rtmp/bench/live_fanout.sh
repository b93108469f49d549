#!/usr/bin/env bash
# Live fan-out benchmark: one stream published with ffmpeg, N rtmpdump players for a while, first
# on QRZCore, then on nginx with its RTMP module, on this machine in this run. Reports each
# server's CPU time (user + system of its process) per delivered megabyte and per player.
#   bash server/rtmp/bench/live_fanout.sh [players (20)] [seconds (20)]
#   BUILD_DIR   build folder holding QRZCore (default: build-release, else build)
set -euo pipefail
players=${1:-20}
seconds=${2:-20}
here=$(cd "$(dirname "$0")/../../.." && pwd)
build=${BUILD_DIR:-$here/build-release}
[ -d "$build" ] || build=$here/build
# nginx and its RTMP module come from the set-up script (nginx and libnginx-mod-rtmp; nginx-light
# brings the same server), as the RTMP client's peer tests need them too.
for tool in ffmpeg rtmpdump nginx; do
  command -v "$tool" >/dev/null || { echo "missing $tool (bash scripts/setup.sh)" >&2; exit 1; }
done
[ -f /usr/lib/nginx/modules/ngx_rtmp_module.so ] || { echo "missing libnginx-mod-rtmp (bash scripts/setup.sh)" >&2; exit 1; }
cmake --build "$build" --target QRZCore >/dev/null

work=$(mktemp -d /tmp/live-fanout-XXXXXX)
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
wait_port() { for _ in $(seq 100); do ss -tln | grep -q ":$1 " && return 0; sleep 0.1; done; return 1; }

ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=640x360:rate=25 -f lavfi -i sine=frequency=440 \
  -t 10 -c:v libx264 -preset ultrafast -g 50 -b:v 1000k -pix_fmt yuv420p -c:a aac -b:a 128k -f flv "$work/clip.flv"

# QRZCore from a folder of its own, on a free port.
qrz_port=$(free_port)
mkdir -p "$work/qrz/Config"
cp "$build/server/core/QRZCore" "$work/qrz/"
sed "s#<ValueItem>1935</ValueItem>#<ValueItem>$qrz_port</ValueItem>#" "$build/server/core/Config/QRZ_Configure.xml" \
  > "$work/qrz/Config/QRZ_Configure.xml"
(cd "$work/qrz" && exec ./QRZCore >/dev/null 2>&1) &
qrz_pid=$!
started+=("$qrz_pid")

# nginx in one process, so that one process's CPU time is the server's.
nginx_port=$(free_port)
mkdir -p "$work/nginx/logs"
cat > "$work/nginx/nginx.conf" <<CONF
load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;
daemon off;
master_process off;
worker_processes 1;
error_log $work/nginx/logs/error.log;
pid $work/nginx/nginx.pid;
events { worker_connections 4096; }
rtmp {
  server {
    listen 127.0.0.1:$nginx_port;
    application live { live on; record off; }
  }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
started+=("$nginx_pid")

run() {
  local name=$1 port=$2 pid=$3
  wait_port "$port" || { echo "$name does not listen on $port" >&2; return 1; }
  ffmpeg -nostdin -loglevel error -re -stream_loop -1 -i "$work/clip.flv" -c copy -f flv \
    "rtmp://127.0.0.1:$port/live/bench" &
  local publisher=$!
  started+=("$publisher")
  sleep 3
  local before
  before=$(cpu_ticks "$pid")
  local list=()
  for i in $(seq "$players"); do
    timeout "$seconds" rtmpdump -q -v -r "rtmp://127.0.0.1:$port/live/bench" -o "$work/$name-$i.flv" \
      >/dev/null 2>&1 &
    list+=($!)
  done
  for p in "${list[@]}"; do wait "$p" || true; done
  local after
  after=$(cpu_ticks "$pid")
  kill "$publisher" 2>/dev/null || true
  local bytes
  bytes=$(cat "$work/$name"-*.flv 2>/dev/null | wc -c)
  python3 - "$name" "$((after - before))" "$(getconf CLK_TCK)" "$bytes" "$players" "$seconds" <<'PY'
import sys
name, ticks, hz, size, players, seconds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
ms = ticks * 1000.0 / hz
mb = size / 1e6
print(f"{name:8s} players={players} seconds={seconds} delivered={mb:8.1f} MB  cpu={ms:8.0f} ms  "
      f"cpu/MB={ms / mb if mb else float('nan'):7.2f} ms  cpu/player={ms / players:7.1f} ms")
PY
}

run QRZCore "$qrz_port" "$qrz_pid"
run nginx "$nginx_port" "$nginx_pid"
