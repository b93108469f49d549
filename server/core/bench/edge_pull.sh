#!/usr/bin/env bash
# Edge pull benchmark. One ffmpeg publishes one stream (1280x720 H.264 2.5 Mbit/s + AAC 128k) to a
# source QRZCore; an edge QRZCore pulls it over LiveSync and outgoing RTMP, and nginx with its RTMP
# module (one worker) relays the same stream from the same source with "pull". For each player count
# the load client (rtmp_load_client) plays it from the edge, then from nginx, for the same time; per
# relay it reports the relay process's CPU time per delivered megabyte, the median time to first
# media, and the ratios. The CPU time is the process's run time in nanoseconds (the sum of its
# threads' /proc schedstat, while no thread came or went; else /proc stat's clock ticks), so that
# even 10 players' figure stands far above the measuring step.
#   bash server/core/bench/edge_pull.sh [--short] [player counts ...]   (default 10 50 200)
#   RUN_SECONDS  seconds each run lasts (default 20; 3 with --short)
#   BUILD_DIR    build folder holding QRZCore and rtmp_load_client (default: build-release, else build)
# --short plays 10 players for 3 s (the ctest "bench" run).
set -euo pipefail
short=0
if [ "${1:-}" = "--short" ]; then short=1; shift; fi
counts=("$@")
[ ${#counts[@]} -gt 0 ] || { [ $short = 1 ] && counts=(10) || counts=(10 50 200); }
seconds=${RUN_SECONDS:-$([ $short = 1 ] && echo 3 || echo 20)}
here=$(cd "$(dirname "$0")/../../.." && pwd)
. "$here/server/rtmp/bench/bench_servers.sh"
client=$build/server/rtmp/bench/rtmp_load_client
[ -x "$client" ] || { echo "missing $client" >&2; exit 1; }
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"

# Noise keeps the encoder at its rate: a plain test picture would need far less.
ffmpeg -nostdin -loglevel error -f lavfi -i 'testsrc2=size=1280x720:rate=25' -f lavfi -i sine=frequency=440 \
  -t 20 -vf noise=alls=12:allf=t -c:v libx264 -preset veryfast -g 50 -b:v 2500k -minrate 2500k -maxrate 2500k \
  -bufsize 5000k -pix_fmt yuv420p -c:a aac -b:a 128k -f flv "$work/clip.flv"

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

# The process's CPU time: "threads ns ticks" (its thread ids, their summed run time, its clock ticks).
cpu_sample() {
  local ns=0 ids="" task
  for task in /proc/"$1"/task/*; do
    ids+="${task##*/},"
    ns=$((ns + $(cut -d' ' -f1 "$task/schedstat" 2>/dev/null || echo 0)))
  done
  echo "$ids $ns $(cpu_ticks "$1")"
}

# One run: the load client on a relay; prints the relay's line and keeps its CPU ms per MB.
run() {
  local name=$1 port=$2 pid=$3 players=$4 before after
  before=$(cpu_sample "$pid")
  "$client" "$port" live bench "$players" "$seconds" > "$work/result"
  after=$(cpu_sample "$pid")
  python3 - "$name" "$before" "$after" "$(getconf CLK_TCK)" "$(cat "$work/result")" "$work/figures-$players" <<'PY'
import sys
name, before, after, hz = sys.argv[1], sys.argv[2].split(), sys.argv[3].split(), int(sys.argv[4])
if before[0] == after[0]:
    ms = (int(after[1]) - int(before[1])) / 1e6
else:
    ms = (int(after[2]) - int(before[2])) * 1000.0 / hz
r = dict(kv.split("=") for kv in sys.argv[5].split())
players, media, delivered = int(r["players"]), int(r["with_media"]), int(r["bytes"])
mb = delivered / 1e6
first = float(r["first_media_median_ms"])
print(f"{name:6s} players={players:5d} with_media={media:5d} delivered={mb:8.1f} MB cpu={ms:7.0f} ms "
      f"cpu_ms_per_MB={ms / mb if mb else float('nan'):6.2f} first_media_median={first:6.0f} ms")
with open(sys.argv[6], "a") as out:
    out.write(f"{ms / mb if mb else 0} {first}\n")
PY
}

echo "one stream, ${seconds} s per run; load average $(cut -d' ' -f1-3 /proc/loadavg)"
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
