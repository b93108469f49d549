# What the RTMP benchmarks share: the tools they need, QRZCore and nginx (with its RTMP module)
# started from a scratch folder on free ports, each process's CPU time and RSS, and the report line.
# Sourced by the RTMP and HTTP benchmark scripts with `here` set to the source tree; with
# nginx_optional=1 a missing nginx leaves with_nginx=0 instead of ending the script.
build=${BUILD_DIR:-$here/build-release}
[ -d "$build" ] || build=$here/build
# nginx is only the benchmarks' comparison peer, so it is installed here rather than by the set-up
# script (as root: apt-get install nginx-light libnginx-mod-rtmp).
for tool in ffmpeg ffprobe rtmpdump; do
  command -v "$tool" >/dev/null || { echo "missing $tool (bash scripts/setup.sh)" >&2; exit 1; }
done
with_nginx=1
if ! command -v nginx >/dev/null || [ ! -f /usr/lib/nginx/modules/ngx_rtmp_module.so ]; then
  [ "${nginx_optional:-0}" = 1 ] || { echo "missing nginx or libnginx-mod-rtmp (apt-get install nginx-light libnginx-mod-rtmp)" >&2; exit 1; }
  with_nginx=0
fi
[ -x "$build/server/core/QRZCore" ] || cmake --build "$build" --target QRZCore >/dev/null

work=$(mktemp -d /tmp/rtmp-bench-XXXXXX)
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
wait_port() { for _ in $(seq 100); do ss -tln | grep -q ":$1 " && return 0; sleep 0.1; done; return 1; }

# QRZCore from "$work/qrz" (its media folder is "$work/qrz/Video") with the shipped configuration
# on free ports; the optional argument is its connection limit. Sets qrz_port and qrz_pid.
start_qrzcore() {
  qrz_port=$(free_port)
  mkdir -p "$work/qrz/Config" "$work/qrz/Video"
  cp "$build/server/core/QRZCore" "$work/qrz/"
  # The HTTP port too: the shipped one is fixed, and other servers may run beside this one.
  sed -e "s#<ValueItem>1935</ValueItem>#<ValueItem>$qrz_port</ValueItem>#" \
    -e "s#\(<PrefItem name=\"ConvServerPort\" type=\"UInt16\">\)[0-9]*#\1$(free_port)#" \
    -e "s#\(<PrefItem name=\"MaximumConnections\" type=\"SInt32\">\)[0-9]*#\1${1:-1000}#" \
    "$build/server/core/Config/QRZ_Configure.xml" > "$work/qrz/Config/QRZ_Configure.xml"
  (cd "$work/qrz" && exec ./QRZCore >"$work/qrz/out.txt" 2>&1) &
  qrz_pid=$!
  started+=("$qrz_pid")
}

# A QRZCore folder "$work/qrz" (media in "$work/qrz/Video") whose configuration holds only its
# RTMP and HTTP ports, free ones, and the preference lines given. Sets folder, rtmp_port, http_port.
qrzcore_folder() {
  folder=$work/qrz
  mkdir -p "$folder/Config" "$folder/Video"
  cp "$build/server/core/QRZCore" "$folder/"
  rtmp_port=$(free_port)
  http_port=$(free_port)
  cat > "$folder/Config/QRZ_Configure.xml" <<CONF
<ConfigurationRoot><ServerRoot>${1:-}
<PrefListItem name="RtmpServicePort" type="UInt16"><ValueItem>$rtmp_port</ValueItem></PrefListItem>
<PrefItem name="ConvServerPort" type="UInt16">$http_port</PrefItem>
</ServerRoot></ConfigurationRoot>
CONF
}

# nginx in one process, so that one process's CPU time is the server's; the argument is what its
# server block holds besides "listen". Sets nginx_port and nginx_pid.
start_nginx() {
  nginx_port=$(free_port)
  mkdir -p "$work/nginx/logs"
  cat > "$work/nginx/nginx.conf" <<CONF
load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;
daemon off;
master_process off;
worker_processes 1;
worker_rlimit_nofile 65536;
error_log $work/nginx/logs/error.log;
pid $work/nginx/nginx.pid;
events { worker_connections 20000; }
rtmp {
  server {
    listen 127.0.0.1:$nginx_port;
    $1
  }
}
CONF
  nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
  nginx_pid=$!
  started+=("$nginx_pid")
}

# report NAME CPU_TICKS BYTES PLAYERS [what else to show]
report() {
  python3 - "$1" "$2" "$(getconf CLK_TCK)" "$3" "$4" "${5:-}" <<'PY'
import sys
name, ticks, hz, size, players, extra = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6]
ms = ticks * 1000.0 / hz
mb = size / 1e6
print(f"{name:8s} players={players} {extra + ' ' if extra else ''}delivered={mb:8.1f} MB  cpu={ms:8.0f} ms  "
      f"cpu/MB={ms / mb if mb else float('nan'):7.2f} ms  cpu/player={ms / players:7.1f} ms")
PY
}

# With PERF=1, counts_start PID / counts_stop NAME BYTES count the process's futex calls, file reads,
# socket sends and context switches over the measured stretch and print them per delivered MB.
counts_events=syscalls:sys_enter_futex,syscalls:sys_enter_pread64,syscalls:sys_enter_preadv,syscalls:sys_enter_preadv2,syscalls:sys_enter_sendmsg,syscalls:sys_enter_sendto,syscalls:sys_enter_writev,syscalls:sys_enter_sendfile64,context-switches
counts_start() {
  [ "${PERF:-0}" = 1 ] || return 0
  perf stat -x, -e "$counts_events" -p "$1" -o "$work/perf.txt" 2>/dev/null &
  counts_pid=$!
  sleep 0.2
}
counts_stop() {
  [ "${PERF:-0}" = 1 ] || return 0
  kill -INT "$counts_pid" 2>/dev/null || true
  wait "$counts_pid" 2>/dev/null || true
  python3 - "$1" "$2" "$work/perf.txt" <<'PY'
import sys
name, size, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
mb = size / 1e6 or float('nan')
out = []
for line in open(path):
    f = line.strip().split(',')
    if len(f) < 3 or not f[0].replace('.', '').isdigit():
        continue
    event = f[2].replace('syscalls:sys_enter_', '')
    out.append(f"{event}={int(float(f[0]))} ({float(f[0]) / mb:.1f}/MB)")
print(f"{name:8s} counts: " + "  ".join(out))
PY
}
