#!/usr/bin/env bash
# Shows the control gallery on a private Xvfb server and saves its screenshots.
# Usage: gallery_screenshots.sh <ui_gallery program> <folder for the pictures>
set -euo pipefail
program=$1
folder=$2
mkdir -p "$folder"
rm -f "$folder"/*.png
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$program" --screenshots "$folder"
count=$(find "$folder" -name '*.png' | wc -l)
if [ "$count" -ne 7 ]; then
  echo "gallery: $count screenshots instead of 7 in $folder" >&2
  exit 1
fi
