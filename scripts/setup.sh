#!/usr/bin/env bash
# Installs every Debian package that the build and the tests need. Idempotent: it runs
# apt-get only when a package is missing. Run as root on Debian 12.
set -euo pipefail

packages=(
  build-essential cmake ninja-build g++ clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libexpat1-dev libssl-dev libsqlite3-dev zlib1g-dev
  ffmpeg valgrind libxml2-utils
  libswscale-dev libavutil-dev libavcodec-dev
  libx264-dev libmp3lame-dev
  libasound2-dev
  rtmpdump
  flvmeta
  nginx libnginx-mod-rtmp
  curl python3 sqlite3 strace
  libpam0g-dev libsystemd-dev systemd nodejs
  libtinyxml-dev
  libdw-dev
  tmux
  qt6-base-dev libqt6test6 qt6-qpa-plugins qt6-base-dev-tools
  xvfb xdotool x11-utils fonts-dejavu-core fonts-liberation2 fonts-noto-cjk
  trayer iproute2
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#packages[@]} packages present"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages: ${missing[*]}; run this script as root" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
