#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (with ASan and UBSan) and runs each one for a
# fixed time as the "fuzz" tests of that build.
#   BUILD_DIR  build folder (default: build-fuzz)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh"

build=${BUILD_DIR:-$here/build-fuzz}
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLV_FUZZ=ON -DLV_SANITIZE=address
cmake --build "$build" -j "$(nproc)"
cd "$build"
ctest -L fuzz --output-on-failure
