#!/usr/bin/env bash
# Memory under clients that stop reading. COUNT RTMP players of one VOD file (60 s at 4 Mbit/s)
# and COUNT HTTP GETs of one 64 MiB segment, each with a 4 KiB receive buffer, stop reading after
# their request and stay for HOLD seconds (default 120). QRZCore's RSS is sampled every 5 s; each
# stalled client may hold only its own bounded queue: a player its block of the file (256 KiB)
# and one turn's gathered send (at most one more block), a GET its first piece (8 KiB), the file
# its kept blocks (1 MiB), the rest in the kernel's socket buffers. The bound is the start's RSS
# plus COUNT x 1 MiB plus 32 MiB of allocator and thread slack (52 MiB for 20); a server that
# buffered each client's file would pass it 30-fold. Exits non-zero when the bound is passed.
#   bash server/core/bench/stalled_readers.sh
#   BUILD_DIR  build folder holding QRZCore (default: build-release, else build)
#   COUNT, HOLD  clients of each kind (default 20), seconds they stay (default 120)
set -euo pipefail
count=${COUNT:-20}
hold=${HOLD:-120}
here=$(cd "$(dirname "$0")/../../.." && pwd)
nginx_optional=1
. "$here/server/rtmp/bench/bench_servers.sh"

qrzcore_folder
ffmpeg -nostdin -loglevel error -f lavfi -i 'testsrc=size=640x360:rate=25' -f lavfi -i sine -t 60 \
  -c:v libx264 -preset ultrafast -g 50 -b:v 4000k -maxrate 4000k -bufsize 8000k -c:a aac \
  -f flv "$folder/Video/clip.flv"
head -c $((64 << 20)) /dev/urandom > "$folder/Video/big.ts"

(cd "$folder" && exec ./QRZCore >"$folder/out.txt" 2>&1) &
qrz_pid=$!
started+=("$qrz_pid")
wait_port "$http_port" || { echo "QRZCore does not listen on $http_port" >&2; exit 1; }
wait_port "$rtmp_port" || { echo "QRZCore does not listen on $rtmp_port" >&2; exit 1; }
# One play first, so that the index is built and the start's RSS counts it.
timeout 60 rtmpdump -q -m 3 -r "rtmp://127.0.0.1:$rtmp_port/vod/clip" -B 1 -o /dev/null >/dev/null 2>&1 || true
sleep 1
rss0=$(rss_kib "$qrz_pid")
bound=$((rss0 + count * 1024 + 32 * 1024))

rm -f "$work/ctl"
mkfifo "$work/ctl"
python3 "$here/server/core/bench/stalled_readers.py" "$rtmp_port" "$http_port" "$count" clip big.ts \
  < "$work/ctl" > "$work/clients.out" &
started+=($!)
exec 9> "$work/ctl"
for _ in $(seq 600); do grep -q ready "$work/clients.out" 2>/dev/null && break; sleep 0.1; done
peak=$rss0
for _ in $(seq $((hold / 5))); do
  sleep 5
  rss=$(rss_kib "$qrz_pid")
  [ "$rss" -gt "$peak" ] && peak=$rss
done
rss_end=$(rss_kib "$qrz_pid")
# Seen from the server: a connection it has closed waits in FIN-WAIT-1 behind the unread bytes.
open_on() { ss -Htn state established "( sport = :$1 )" | wc -l; }
held="RTMP connections still open $(open_on "$rtmp_port"), HTTP $(open_on "$http_port")"
echo leave >&9
exec 9>&-
wait "${started[-1]}" || true
echo "stalled clients: $count RTMP players, $count HTTP GETs, $hold s; $held"
echo "QRZCore RSS: start ${rss0} KiB, peak ${peak} KiB, after ${hold} s ${rss_end} KiB, bound ${bound} KiB"
echo "held per stalled client: $(( (peak - rss0) / (2 * count) )) KiB"
uptime
[ "$peak" -le "$bound" ] || { echo "RSS passed the bound" >&2; exit 1; }
