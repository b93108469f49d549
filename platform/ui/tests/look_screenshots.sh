#!/usr/bin/env bash
# Shows the message boxes, the input dialogs and the tab controls on a private Xvfb server and
# saves their screenshots. Usage: look_screenshots.sh <look_screenshots program> <folder>
set -euo pipefail
program=$1
folder=$2
mkdir -p "$folder"
rm -f "$folder"/*.png
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$program" "$folder"
count=$(find "$folder" -name '*.png' | wc -l)
if [ "$count" -ne 11 ]; then
  echo "look screenshots: $count pictures instead of 11 in $folder" >&2
  exit 1
fi
