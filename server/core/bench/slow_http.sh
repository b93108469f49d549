#!/usr/bin/env bash
# Slow HTTP clients against QRZCore with the usual descriptor limit. QRZCore runs under
# `ulimit -n 1024`; CLIENTS connections (default 1100) each send one byte of a request head every
# TRICKLE seconds (default 5) and never finish it. Three seconds in, a new RTMP player (ffmpeg
# reading 1 s of a VOD clip), a new HTTP GET of a segment and a GET of a link to /etc/passwd in
# the media folder are made. Reports when the slow connections were closed (seconds after their
# connect), whether the player and the GET were served, the link's status, the acceptor's
# warnings in QRZCore's log, and the load average; then the same for nginx with its RTMP module on
# the same folder, limit and head time.
#   bash server/core/bench/slow_http.sh
#   BUILD_DIR      build folder holding QRZCore (default: build-release, else build)
#   SECONDS_LIMIT  how long the slow clients go on at most (default 90)
set -euo pipefail
clients=${CLIENTS:-1100}
trickle=${TRICKLE:-5}
here=$(cd "$(dirname "$0")/../../.." && pwd)
. "$here/server/rtmp/bench/bench_servers.sh"
command -v curl >/dev/null || { echo "missing curl (bash scripts/setup.sh)" >&2; exit 1; }
ulimit -n "$(ulimit -Hn)"

qrzcore_folder '
<PrefItem name="RunNumberOfThreads" type="UInt32">2</PrefItem>'
ffmpeg -nostdin -loglevel error -f lavfi -i 'testsrc=size=320x240:rate=25' -f lavfi -i sine -t 5 \
  -c:v libx264 -preset ultrafast -g 25 -c:a aac -f flv "$folder/Video/clip.flv"
ffmpeg -nostdin -loglevel error -i "$folder/Video/clip.flv" -c copy -f mpegts "$folder/Video/a.ts"
ln -s /etc/passwd "$folder/Video/passwd.ts"

(cd "$folder" && ulimit -n 1024 && exec ./QRZCore >"$folder/out.txt" 2>&1) &
qrz_pid=$!
started+=("$qrz_pid")
wait_port "$http_port" || { echo "QRZCore does not listen on $http_port" >&2; exit 1; }
wait_port "$rtmp_port" || { echo "QRZCore does not listen on $rtmp_port" >&2; exit 1; }

cat > "$work/attack.py" <<'PY'
import select, socket, statistics, subprocess, sys, threading, time
http, rtmp, count, trickle = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
head = b"GET /a.ts HTTP/1.1\r\nHost: bench\r\nX-Padding: "
opened, closed, sent = {}, {}, {}
for _ in range(count):
    s = socket.socket()
    s.connect(("127.0.0.1", http))
    s.setblocking(False)
    opened[s.fileno()] = (s, time.monotonic())
    sent[s.fileno()] = 0
poller = select.poll()
for fd in opened:
    poller.register(fd, select.POLLIN)
start = time.monotonic()
next_trickle = start
served = None
while len(closed) < count and time.monotonic() - start < float(sys.argv[5]):
    now = time.monotonic()
    if now >= next_trickle:
        for fd, (s, _) in opened.items():
            if fd in closed:
                continue
            byte = head[sent[fd]:sent[fd] + 1] or b"p"
            try:
                s.send(byte)
                sent[fd] += 1
            except OSError:
                pass
        next_trickle += trickle
    if served is None and now - start >= 3:
        # Beside the trickle, which goes on meanwhile.
        served = []
        def serve():
            player = subprocess.run(["timeout", "30", "ffmpeg", "-nostdin", "-loglevel", "error", "-i",
                                     "rtmp://127.0.0.1:%d/vod/clip" % rtmp, "-t", "1", "-c", "copy", "-f", "null",
                                     "-"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            def get(path):
                return subprocess.run(["curl", "-s", "-m", "20", "-o", "/dev/null", "-w",
                                       "%{http_code} %{size_download}", "http://127.0.0.1:%d%s" % (http, path)],
                                      stdout=subprocess.PIPE, text=True).stdout
            served.extend([player.returncode, " ".join(player.stderr.split())[-160:], get("/a.ts"),
                           get("/passwd.ts"), time.monotonic() - start])
        checks = threading.Thread(target=serve)
        checks.start()
    for fd, _ in poller.poll(100):
        s, at = opened[fd]
        try:
            data = s.recv(4096)
        except OSError:
            data = b""
        if not data and fd not in closed:
            closed[fd] = time.monotonic() - at
            poller.unregister(fd)
checks.join()
times = sorted(closed.values())
print("slow clients: %d, closed: %d, still open after %.0f s: %d" % (count, len(closed), time.monotonic() - start,
                                                                      count - len(closed)))
if times:
    print("closed after their connect: first %.1f s, median %.1f s, last %.1f s" % (times[0], statistics.median(times),
                                                                                  times[-1]))
    print("closed within 11 s: %d" % sum(1 for t in times if t <= 11))
if served:
    print("done at %.1f s: RTMP player exit %d %s; GET /a.ts: %s; GET /passwd.ts (link to /etc/passwd): %s"
          % (served[4], served[0], served[1], served[2], served[3]))
PY
attack() {
  echo "== $1"
  python3 "$work/attack.py" "$2" "$3" "$clients" "$trickle" "${SECONDS_LIMIT:-90}"
}
attack QRZCore "$http_port" "$rtmp_port"
echo "acceptor warnings in QRZCore's log: $(cat "$folder"/log/*.log 2>/dev/null | grep -c 'Accept failed' || true)"
kill "$qrz_pid"

# nginx on the same folder, the same descriptor limit and the same head limit (its default is 60 s).
nginx_http=$(free_port)
nginx_rtmp=$(free_port)
mkdir -p "$work/nginx/logs"
cat > "$work/nginx/nginx.conf" <<CONF
load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;
daemon off;
master_process off;
worker_processes 1;
worker_rlimit_nofile 1024;
error_log $work/nginx/logs/error.log;
pid $work/nginx/nginx.pid;
events { worker_connections 1024; }
rtmp { server { listen 127.0.0.1:$nginx_rtmp; application vod { play $folder/Video; } } }
http {
  access_log off;
  client_header_timeout 10s;
  server { listen 127.0.0.1:$nginx_http; root $folder/Video; }
}
CONF
(ulimit -n 1024 && exec nginx -p "$work/nginx" -c "$work/nginx/nginx.conf") &
started+=($!)
wait_port "$nginx_http" || { echo "nginx does not listen on $nginx_http" >&2; exit 1; }
attack "nginx (client_header_timeout 10s)" "$nginx_http" "$nginx_rtmp"
uptime
