#!/usr/bin/env bash
# Runs a screenshot program on a private Xvfb server and checks that it saved every picture.
# Usage: window_screenshots.sh <screenshot program> <folder> <number of pictures> [<screen>]
# The screen is Xvfb's "-screen 0" argument, 1280x1024x24 unless given.
set -euo pipefail
program=$1
folder=$2
expected=$3
screen=${4:-1280x1024x24}
mkdir -p "$folder"
rm -f "$folder"/*.png
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 $screen" "$program" "$folder"
count=$(find "$folder" -name '*.png' | wc -l)
if [ "$count" -ne "$expected" ]; then
  echo "screenshots: $count pictures instead of $expected in $folder" >&2
  exit 1
fi
