#!/usr/bin/env bash
# The layers point one way; each check lists the includes that break it and the script fails.
#   - no file of engine/ or profile/ includes the programs' code (vendarodlg/, vendarocmd/);
#   - no file of the encoder half, tests included, includes the server half (Include/, server/);
#   - no file of the server half, tests included, includes the encoder half (platform/ above all:
#     the monitor has a window layer of its own);
#   - no file of platform/ outside its tests (its test support included) includes anything above it;
#   - tests/crosshalf, which links both halves to check a format they share, holds tests only and
#     nothing includes it.
set -uo pipefail
cd "$(dirname "$0")/.."
encoder="platform media codecs flvmuxlib engine profile publish vendarodlg vendarocmd lvqlauncher timecode"
failed=0

report() {
  local what=$1 found=$2
  [ -z "$found" ] && return
  printf '%s:\n%s\n' "$what" "$found"
  failed=1
}

includes() {  # pattern, folders...
  local pattern=$1
  shift
  grep -rnE "#include \"($pattern)/" "$@" --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' 2>/dev/null
}

report "engine/ or profile/ includes the programs' code" "$(includes 'vendarodlg|vendarocmd' engine profile)"
# shellcheck disable=SC2086
report "the encoder half includes the server half" "$(includes 'Include|server' $encoder)"
report "the server half includes the encoder half" "$(includes "${encoder// /|}" server Include)"
report "platform/ includes code above it" \
  "$(includes 'media|codecs|flvmuxlib|engine|profile|publish|vendarodlg|vendarocmd|lvqlauncher|timecode|server|Include' platform |
     grep -v '^platform/\([^:]*/\)\?tests/')"
report "tests/crosshalf holds more than tests" \
  "$(find tests/crosshalf -type f ! -name '*_test.cpp' ! -name CMakeLists.txt 2>/dev/null)"
# shellcheck disable=SC2086
report "code includes the cross-half tests" "$(includes 'tests/crosshalf' $encoder server Include tests)"
exit $failed
