#!/usr/bin/env bash
# Recorded-playback benchmark: N rtmpdump players of one FLV file at once, first on QRZCore (the
# file in its media folder), then on nginx with its RTMP module (the same file through its "play"
# directive), on this machine in this run. Reports each server's CPU time (user + system of its
# process) per delivered megabyte and per player.
#   bash server/rtmp/bench/vod_fanout.sh [players (20)] [clip seconds (20)]
#   BUILD_DIR   build folder holding QRZCore (default: build-release, else build)
#   PERF=1      also count system calls and context switches per delivered MB (perf stat)
set -euo pipefail
players=${1:-20}
seconds=${2:-20}
here=$(cd "$(dirname "$0")/../../.." && pwd)
. "$here/server/rtmp/bench/bench_servers.sh"

start_qrzcore
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=640x360:rate=25 -f lavfi -i sine=frequency=440 \
  -t "$seconds" -c:v libx264 -preset ultrafast -g 50 -b:v 1000k -pix_fmt yuv420p -c:a aac -b:a 128k \
  -f flv "$work/qrz/Video/clip.flv"
start_nginx "application vod { play $work/qrz/Video; }"

run() {
  local name=$1 port=$2 pid=$3 path=$4
  wait_port "$port" || { echo "$name does not listen on $port" >&2; return 1; }
  # One play first: QRZCore builds the index here, outside the measurement.
  timeout 60 rtmpdump -q -m 3 -r "rtmp://127.0.0.1:$port/vod/$path" -o /dev/null >/dev/null 2>&1 || true
  local before
  counts_start "$pid"
  before=$(cpu_ticks "$pid")
  local list=()
  for i in $(seq "$players"); do
    timeout 120 rtmpdump -q -m 3 -r "rtmp://127.0.0.1:$port/vod/$path" -o "$work/$name-$i.flv" >/dev/null 2>&1 &
    list+=($!)
  done
  for p in "${list[@]}"; do wait "$p" || true; done
  local after
  after=$(cpu_ticks "$pid")
  local bytes
  bytes=$(cat "$work/$name"-*.flv 2>/dev/null | wc -c)
  counts_stop "$name" "$bytes"
  report "$name" "$((after - before))" "$bytes" "$players"
}

run QRZCore "$qrz_port" "$qrz_pid" clip
run nginx "$nginx_port" "$nginx_pid" clip.flv
