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
. "$here/server/rtmp/bench/bench_servers.sh"

start_qrzcore
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=640x360:rate=25 -f lavfi -i sine=frequency=440 \
  -t 10 -c:v libx264 -preset ultrafast -g 50 -b:v 1000k -pix_fmt yuv420p -c:a aac -b:a 128k -f flv "$work/clip.flv"
start_nginx "application live { live on; record off; }"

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
  report "$name" "$((after - before))" "$(cat "$work/$name"-*.flv 2>/dev/null | wc -c)" "$players" "seconds=$seconds"
}

run QRZCore "$qrz_port" "$qrz_pid"
run nginx "$nginx_port" "$nginx_pid"
