#!/usr/bin/env bash
# Live fan-out benchmark. One ffmpeg publishes one stream (640x360 H.264 600k + AAC 64k) to
# QRZCore and to nginx with its RTMP module (one worker, chunk_size 4096) at once, through its tee
# muxer; for each player count the load client (rtmp_load_client, epoll, one process) plays it on
# each server in turn. Per server it reports the players that got media, their average and
# lowest-tenth media rate against the stream's, the server's CPU seconds per delivered GB, its RSS
# and RSS per player, and the median time to first media (and, to show where it goes, to the end of
# the handshake, the first command reply and the play's start).
#   bash server/rtmp/bench/live_fanout.sh [--short] [player counts ...]   (default 500 2000 4000)
#   RUN_SECONDS  seconds each run lasts (default 15; 3 with --short)
#   BUILD_DIR    build folder holding QRZCore and rtmp_load_client (default: build)
# --short plays 20 players for 3 s (the ctest "bench" run); nginx is then left out when missing.
# nginx is only this benchmark's comparison peer; install it with
#   apt-get install -y --no-install-recommends nginx-light libnginx-mod-rtmp
set -euo pipefail
short=0
if [ "${1:-}" = "--short" ]; then short=1; shift; fi
counts=("$@")
[ ${#counts[@]} -gt 0 ] || { [ $short = 1 ] && counts=(20) || counts=(500 2000 4000); }
seconds=${RUN_SECONDS:-$([ $short = 1 ] && echo 3 || echo 15)}
here=$(cd "$(dirname "$0")/../../.." && pwd)
BUILD_DIR=${BUILD_DIR:-$here/build}
nginx_optional=$short
. "$here/server/rtmp/bench/bench_servers.sh"
client=$build/server/rtmp/bench/rtmp_load_client
[ -x "$client" ] || { echo "missing $client" >&2; exit 1; }
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"

ffmpeg -nostdin -loglevel error -f lavfi -i 'testsrc2=size=640x360:rate=25' -f lavfi -i sine=frequency=440 \
  -t 20 -c:v libx264 -preset veryfast -g 50 -b:v 600k -maxrate 600k -bufsize 1200k -pix_fmt yuv420p \
  -c:a aac -b:a 64k -f flv "$work/clip.flv"
stream_kbps=$(ffprobe -v error -show_entries format=bit_rate -of csv=p=0 "$work/clip.flv" | awk '{print $1 / 1000}')

start_qrzcore 20000
wait_port "$qrz_port" || { echo "QRZCore does not listen on $qrz_port" >&2; exit 1; }
outputs="[f=flv]rtmp://127.0.0.1:$qrz_port/live/bench"

if [ $with_nginx = 1 ]; then
  start_nginx "chunk_size 4096; application live { live on; record off; }"
  wait_port "$nginx_port" || { echo "nginx does not listen on $nginx_port" >&2; exit 1; }
  outputs="$outputs|[f=flv]rtmp://127.0.0.1:$nginx_port/live/bench"
fi

ffmpeg -nostdin -loglevel error -re -stream_loop -1 -i "$work/clip.flv" -map 0 -c copy -f tee "$outputs" &
started+=($!)
sleep 3

# One run: the load client on a server; prints the server's line.
run() {
  local name=$1 port=$2 pid=$3 players=$4
  local rss0 before rss
  rss0=$(rss_kib "$pid")
  before=$(cpu_ticks "$pid")
  "$client" "$port" live bench "$players" "$seconds" > "$work/result" &
  local load=$!
  sleep "$(python3 -c "s = float($seconds); print(s - 1 if s > 1.5 else s / 2)")"
  rss=$(rss_kib "$pid")
  wait "$load"
  local after
  after=$(cpu_ticks "$pid")
  python3 - "$name" "$((after - before))" "$(getconf CLK_TCK)" "$rss0" "$rss" "$stream_kbps" "$(cat "$work/result")" \
    "$work/cpu-$players" <<'PY'
import sys
name, ticks, hz, rss0, rss, stream = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), float(sys.argv[6])
r = dict(kv.split("=") for kv in sys.argv[7].split())
players, media, delivered = int(r["players"]), int(r["with_media"]), int(r["bytes"])
cpu = ticks / hz
gb = delivered / 1e9
print(f"{name:7s} players={players:5d} with_media={media:5d} rate={float(r['rate_avg_kbps']) / stream * 100:5.1f}% "
      f"(lowest tenth {float(r['rate_p10_kbps']) / stream * 100:5.1f}%) cpu_s_per_GB={cpu / gb if gb else float('nan'):6.2f} "
      f"rss={rss / 1024:6.1f}MB rss_per_player={(rss - rss0) / players:6.1f}KB "
      f"first_media_median={float(r['first_media_median_ms']):6.0f}ms (handshake {float(r['handshake_median_ms']):4.0f}, reply {float(r['reply_median_ms']):4.0f}, play start {float(r['play_start_median_ms']):4.0f}ms) delivered={gb:6.2f}GB cpu={cpu:6.2f}s")
with open(sys.argv[8], "a") as out:
    out.write(f"{cpu / gb if gb else 0}\n")
PY
}

echo "stream: ${stream_kbps} kbit/s; ${seconds} s per run"
for players in "${counts[@]}"; do
  : > "$work/cpu-$players"
  run QRZCore "$qrz_port" "$qrz_pid" "$players"
  sleep 2
  if [ $with_nginx = 1 ]; then
    run nginx "$nginx_port" "$nginx_pid" "$players"
    sleep 2
    python3 -c "import sys; q, n = map(float, open(sys.argv[1]).read().split()); \
print(f'players={sys.argv[2]}: QRZCore/nginx CPU per GB = {q / n:.2f}')" "$work/cpu-$players" "$players"
  fi
done
