#!/usr/bin/env bash
# Set-up, build and every test: the command CI runs.
#   BUILD_DIR   build folder (default: build)
#   LV_SANITIZE address | thread (default: none)
#   CTEST_ARGS  extra ctest arguments, e.g. "-LE peer" to skip tests that need outside programs
#   SANITIZE_BUILD_DIR  folder of the sanitizer pass (default: build-sanitize); "none" skips it
#   REALTIME_JOBS  how many "realtime" tests run at once after the parallel pass (default: 4)
# The tests labelled "realtime" (pacing, timers, whole encoding sessions) run after the others, few
# at a time, so they get the CPU they need even on a busy machine.
# A build without sanitizers is followed by the sanitizer pass: the fuzz targets and the parser
# tests (label "sanitize") built with AddressSanitizer and UBSan in their own folder and run there.
# A failing test pass does not stop the script: every pass runs, and the exit status is non-zero
# when any of them failed.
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
failed=()
# The names of the tests the last ctest run in this folder failed, so that the end of a long log
# says which they were.
last_failed() {
  tr '\n' ' ' < Testing/Temporary/LastTestsFailed.log 2>/dev/null || true
}
# shellcheck disable=SC2086
ctest -j "$jobs" --output-on-failure --timeout 600 -LE realtime ${CTEST_ARGS:-} ||
  failed+=("tests ($(last_failed))")
# shellcheck disable=SC2086
ctest -j "${REALTIME_JOBS:-4}" --output-on-failure --timeout 600 -L realtime ${CTEST_ARGS:-} ||
  failed+=("realtime tests ($(last_failed))")

sanitize=${SANITIZE_BUILD_DIR:-$here/build-sanitize}
if [ -z "${LV_SANITIZE:-}" ] && [ "$sanitize" != none ]; then
  started=$SECONDS
  cmake -S "$here" -B "$sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLV_SANITIZE=address
  cmake --build "$sanitize" -j "$jobs" --target sanitize_targets
  cd "$sanitize"
  ctest -j "$jobs" --output-on-failure --timeout 600 -L sanitize ||
    failed+=("sanitizer pass ($(last_failed))")
  echo "sanitizer pass: $((SECONDS - started)) s"
fi
if [ ${#failed[@]} -gt 0 ]; then
  printf 'failed: %s\n' "${failed[@]}" >&2
  exit 1
fi
