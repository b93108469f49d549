#!/usr/bin/env bash
# Qt stays in the window layer and the window code: no built program or shared library outside
# the allowed folders may load a Qt library. Lumivex_console must be among those checked, and the
# layer's own gallery must be seen linking Qt, so that a check that sees nothing fails.
# Usage: qt_link_check.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)
# Programs of the build that may link Qt, one pattern a line: the layer's, the Encoding Options
# panel's tests, the encoder window and its dialog and main dialog tests and its preview benchmark, the monitor
# program, the monitor's own window layer's tests and the monitor's window tests.
allowed_list=(
    'platform/ui/'
    'profile/panel/tests/'
    'vendarodlg/tests/window/'
    'vendarodlg/tests/OlePropSheet_test$'
    'vendarodlg/tests/DevicePages_test$'
    'vendarodlg/tests/sheet_screenshots$'
    'vendarodlg/Lumivex$'
    'vendarodlg/tests/main/'
    'vendarodlg/bench/PreviewPath_bench$'
    'server/monitor/QRZMonitor$'
    'server/monitor/ui/tests/lv_monitor_ui_tests$'
    'server/monitor/tests/lv_monitor_window_tests$'
    'server/monitor/tests/monitor_sheet_shots$'
    'server/monitor/tests/lv_monitor_program_tests$'
    'server/monitor/tests/lv_monitor_xvfb_tests$'
    'server/monitor/tests/monitor_shots$'
)
allowed="^($(IFS='|'; echo "${allowed_list[*]}"))"

checked=0
console=0
gallery=0
offenders=()
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file" | od -An -c | tr -d ' \n')" = '177ELF' ] || continue
  relative=${file#"$build"/}
  checked=$((checked + 1))
  # Read whole first: grep -q ending early would cut ldd off, and pipefail would count that as no match.
  libraries=$(ldd "$file" 2>/dev/null || true)
  if grep -q 'libQt6' <<< "$libraries"; then
    if [[ $relative =~ $allowed ]]; then
      [[ $relative == */ui_gallery ]] && gallery=1
    else
      offenders+=("$relative")
    fi
  fi
  [[ $relative == */Lumivex_console ]] && console=1
done < <(find "$build" -type f \( -perm -u+x -o -name '*.so' -o -name '*.so.*' \) -not -path '*/CMakeFiles/*' -print0)

echo "qt_link_check: $checked programs and libraries checked"
status=0
if [ ${#offenders[@]} -gt 0 ]; then
  printf 'links Qt outside the window code: %s\n' "${offenders[@]}" >&2
  status=1
fi
if [ "$console" -ne 1 ]; then
  echo "Lumivex_console was not found in $build" >&2
  status=1
fi
if [ "$gallery" -ne 1 ]; then
  echo "ui_gallery was not seen linking Qt: the check cannot see Qt" >&2
  status=1
fi
exit $status
