#!/usr/bin/env bash
# Set-up, build and every test: the command CI runs.
#   BUILD_DIR   build folder (default: build)
#   LV_SANITIZE address | thread (default: none)
#   CTEST_ARGS  extra ctest arguments, e.g. "-LE peer" to skip tests that need outside programs
#   SANITIZE_BUILD_DIR  folder of the sanitizer pass (default: build-sanitize); "none" skips it
# A build without sanitizers is followed by the sanitizer pass: the fuzz targets and the parser
# tests (label "sanitize") built with AddressSanitizer and UBSan in their own folder and run there.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh"
bash "$here/scripts/check-layers.sh"

build=${BUILD_DIR:-$here/build}
jobs=$(nproc)
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-Release} \
  -DLV_SANITIZE="${LV_SANITIZE:-}"
cmake --build "$build" -j "$jobs"
cd "$build"
# shellcheck disable=SC2086
ctest -j "$jobs" --output-on-failure --timeout 600 ${CTEST_ARGS:-}

sanitize=${SANITIZE_BUILD_DIR:-$here/build-sanitize}
if [ -z "${LV_SANITIZE:-}" ] && [ "$sanitize" != none ]; then
  started=$SECONDS
  cmake -S "$here" -B "$sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLV_SANITIZE=address
  cmake --build "$sanitize" -j "$jobs" --target sanitize_targets
  cd "$sanitize"
  ctest -j "$jobs" --output-on-failure --timeout 600 -L sanitize
  echo "sanitizer pass: $((SECONDS - started)) s"
fi
