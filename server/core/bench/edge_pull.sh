#!/usr/bin/env bash
# Edge pull benchmark. One ffmpeg publishes one stream (640x360 H.264 600k + AAC 64k) to a source
# QRZCore; an edge QRZCore pulls it over LiveSync and outgoing RTMP, and nginx with its RTMP module
# (one worker) relays the same stream from the same source with "pull". For each player count the
# load client (rtmp_load_client) plays it from the edge, then from nginx; per relay it reports the
# relay process's CPU time per delivered megabyte, the median time to first media, and the ratios.
#   bash server/core/bench/edge_pull.sh [--short] [player counts ...]   (default 50 500)
#   RUN_SECONDS  seconds each run lasts (default 10; 3 with --short)
#   BUILD_DIR    build folder holding QRZCore and rtmp_load_client (default: build-release, else build)
# --short plays 10 players for 3 s (the ctest "bench" run).
set -euo pipefail
short=0
if [ "${1:-}" = "--short" ]; then short=1; shift; fi
counts=("$@")
[ ${#counts[@]} -gt 0 ] || { [ $short = 1 ] && counts=(10) || counts=(50 500); }
seconds=${RUN_SECONDS:-$([ $short = 1 ] && echo 3 || echo 10)}
here=$(cd "$(dirname "$0")/../../.." && pwd)
. "$here/server/rtmp/bench/bench_servers.sh"
client=$build/server/rtmp/bench/rtmp_load_client
[ -x "$client" ] || { echo "missing $client" >&2; exit 1; }
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"

ffmpeg -nostdin -loglevel error -f lavfi -i 'testsrc2=size=640x360:rate=25' -f lavfi -i sine=frequency=440 \
  -t 20 -c:v libx264 -preset veryfast -g 50 -b:v 600k -maxrate 600k -bufsize 1200k -pix_fmt yuv420p \
  -c:a aac -b:a 64k -f flv "$work/clip.flv"

sync_port=$(free_port)
# start_core NAME RTMP_PORT EXTRA_PREFERENCES: QRZCore from "$work/NAME"; sets core_pid.
start_core() {
  mkdir -p "$work/$1/Config"
  cp "$build/server/core/QRZCore" "$work/$1/"
  cat > "$work/$1/Config/QRZ_Configure.xml" <<CONF
<ConfigurationRoot><ServerRoot>
<PrefItem name="MaximumConnections" type="SInt32">20000</PrefItem>
<PrefItem name="RunNumberOfThreads" type="UInt32">4</PrefItem>
<PrefListItem name="RtmpServicePort" type="UInt16"><ValueItem>$2</ValueItem></PrefListItem>
<PrefItem name="ConvServerPort" type="UInt16">$(free_port)</PrefItem>
<PrefListItem name="SourceServerSyncPort" type="UInt16"><ValueItem>$sync_port</ValueItem></PrefListItem>
$3
</ServerRoot></ConfigurationRoot>
CONF
  (cd "$work/$1" && exec ./QRZCore >"$work/$1/out.txt" 2>&1) &
  core_pid=$!
  started+=("$core_pid")
  wait_port "$2" || { echo "QRZCore $1 does not listen on $2" >&2; exit 1; }
}

source_port=$(free_port)
start_core source "$source_port" '<PrefItem name="EnableSourceServer" type="Bool16">true</PrefItem>
<PrefItem name="LocalServerSyncToken">bench-token</PrefItem>'
ffmpeg -nostdin -loglevel error -re -stream_loop -1 -i "$work/clip.flv" -c copy -f flv \
  "rtmp://127.0.0.1:$source_port/live/bench" &
started+=($!)
sleep 2

edge_port=$(free_port)
start_core edge "$edge_port" "<PrefItem name=\"EnableEdgeServer\" type=\"Bool16\">true</PrefItem>
<PrefItem name=\"SourceServerSyncToken\">bench-token</PrefItem>
<PrefListItem name=\"SourceServerServicePort\" type=\"UInt16\"><ValueItem>$source_port</ValueItem></PrefListItem>"
edge_pid=$core_pid
start_nginx "application live { live on; pull rtmp://127.0.0.1:$source_port/live; }"
wait_port "$nginx_port" || { echo "nginx does not listen on $nginx_port" >&2; exit 1; }

# The edge has the stream once its pull runs.
for _ in $(seq 50); do
  timeout 5 ffprobe -v error "rtmp://127.0.0.1:$edge_port/live/bench" >/dev/null 2>&1 && break
  sleep 0.3
done

# One run: the load client on a relay; prints the relay's line and keeps its CPU ms per MB.
run() {
  local name=$1 port=$2 pid=$3 players=$4 before after
  before=$(cpu_ticks "$pid")
  "$client" "$port" live bench "$players" "$seconds" > "$work/result"
  after=$(cpu_ticks "$pid")
  python3 - "$name" "$((after - before))" "$(getconf CLK_TCK)" "$(cat "$work/result")" "$work/figures-$players" <<'PY'
import sys
name, ticks, hz = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
r = dict(kv.split("=") for kv in sys.argv[4].split())
players, media, delivered = int(r["players"]), int(r["with_media"]), int(r["bytes"])
ms, mb = ticks * 1000.0 / hz, delivered / 1e6
first = float(r["first_media_median_ms"])
print(f"{name:6s} players={players:5d} with_media={media:5d} delivered={mb:8.1f} MB cpu={ms:7.0f} ms "
      f"cpu_ms_per_MB={ms / mb if mb else float('nan'):6.2f} first_media_median={first:6.0f} ms")
with open(sys.argv[5], "a") as out:
    out.write(f"{ms / mb if mb else 0} {first}\n")
PY
}

echo "one stream, ${seconds} s per run"
for players in "${counts[@]}"; do
  : > "$work/figures-$players"
  run edge "$edge_port" "$edge_pid" "$players"
  run nginx "$nginx_port" "$nginx_pid" "$players"
  python3 - "$work/figures-$players" "$players" <<'PY'
import sys
(qc, qf), (nc, nf) = [tuple(map(float, line.split())) for line in open(sys.argv[1])]
print(f"players={sys.argv[2]}: edge/nginx CPU per MB = {qc / nc if nc else float('nan'):.2f}, "
      f"first media = {qf / nf if nf else float('nan'):.2f}")
PY
done
