#!/usr/bin/env bash
# Runs a picture program of the monitor on a private Xvfb server (1280x1024, 24 bits) and checks
# that it saved every picture.
# Usage: window_pictures.sh <picture program> <folder> <number of pictures>
set -euo pipefail
program=$1
folder=$2
expected=$3
mkdir -p "$folder"
rm -f "$folder"/*.png
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$program" "$folder"
count=$(find "$folder" -name '*.png' | wc -l)
if [ "$count" -ne "$expected" ]; then
  echo "window pictures: $count pictures instead of $expected in $folder" >&2
  exit 1
fi
