#!/usr/bin/env bash
# Shows the control gallery on a private Xvfb server, saves its screenshots and checks that the
# X server knows its window by title at the size of its template (560 x 330 units: 840 x 536).
# Usage: gallery_screenshots.sh <ui_gallery program> <folder for the pictures>
set -euo pipefail
program=$1
folder=$2
mkdir -p "$folder"
rm -f "$folder"/*.png
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  "$0" --screenshots "$1" &
  gallery=$!
  window=$(timeout 60 xdotool search --sync --name "^Control gallery$" | head -n 1)
  info=$(xwininfo -id "$window")
  status=0
  wait "$gallery" || status=$?
  if ! grep -q "Width: 840" <<<"$info" || ! grep -q "Height: 536" <<<"$info"; then
    echo "gallery: the X window is not 840 x 536: $info" >&2
    status=1
  fi
  exit "$status"
' "$program" "$folder"
count=$(find "$folder" -name '*.png' | wc -l)
if [ "$count" -ne 7 ]; then
  echo "gallery: $count screenshots instead of 7 in $folder" >&2
  exit 1
fi
