#!/usr/bin/env bash
# Set-up, the Release build, then the core server QRZCore in the foreground with the shipped
# configuration (build/server/core/Config/QRZ_Configure.xml). Ctrl-C ends it.
#   BUILD_DIR   build folder (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh"

build=${BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-Release} \
  -DLV_SANITIZE="${LV_SANITIZE:-}"
cmake --build "$build" -j "$(nproc)" --target QRZCore

program="$build/server/core/QRZCore"
echo "QRZCore: configuration $build/server/core/Config/QRZ_Configure.xml, log $build/server/core/log/QRZCore.log"
exec "$program"
