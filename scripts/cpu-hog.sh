#!/usr/bin/env bash
# Keeps every core busy (or the count given) until it is stopped: a loaded machine to try the test
# suite on, e.g.  bash scripts/cpu-hog.sh & hog=$!; bash scripts/test.sh; kill $hog
set -euo pipefail
count=${1:-$(nproc)}
loops=()
trap 'kill "${loops[@]}" 2>/dev/null' EXIT
trap 'exit 0' TERM INT
for _ in $(seq "$count"); do
  (while :; do :; done) &
  loops+=($!)
done
wait
