#!/usr/bin/env bash
# Set-up, build and every test: the command CI runs.
#   BUILD_DIR   build folder (default: build)
#   LV_SANITIZE address | thread (default: none)
#   CTEST_ARGS  extra ctest arguments, e.g. "-LE peer" to skip tests that need outside programs
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh"

build=${BUILD_DIR:-$here/build}
jobs=$(nproc)
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-Release} \
  -DLV_SANITIZE="${LV_SANITIZE:-}"
cmake --build "$build" -j "$jobs"
cd "$build"
# shellcheck disable=SC2086
ctest -j "$jobs" --output-on-failure --timeout 600 ${CTEST_ARGS:-}
