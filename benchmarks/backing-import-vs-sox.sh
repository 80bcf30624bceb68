#!/usr/bin/env bash
# Imports the same 10-minute 48 kHz stereo WAV with our backing-track loader (the backingImport
# benchmark: decode, library copy and overview) and decodes and rewrites it with sox, and prints
# the ratio of the times (below 1: ours is faster). Usage:
#   bash benchmarks/backing-import-vs-sox.sh [--quick] [BUILD_DIR]   (default build/release; built
#   if missing; quick: a 2-second WAV, one run)
set -euo pipefail

source "$(dirname "$0")/common.sh" "$@"

seconds=$(pick 600 2)
sox -n -r 48000 -c 2 -b 16 "$scratch/song.wav" synth "$seconds" sine 110 synth "$seconds" pinknoise mix vol 0.3

runs=$(pick 3 1)
sox_ns=0
for _ in $(seq $runs); do
  start=$(date +%s%N)
  sox "$scratch/song.wav" -b 32 -e floating-point "$scratch/decoded.wav"
  sox_ns=$(( sox_ns + $(date +%s%N) - start ))
done
sox_ms=$(awk -v ns="$sox_ns" -v n="$runs" 'BEGIN { printf "%.1f", ns / n / 1e6 }')

ours_ms=$(TEQO_BACKING_IMPORT_WAV="$scratch/song.wav" "$bench" --benchmark_filter='^backingImport' \
  --benchmark_format=json 2>/dev/null |
  awk -F: '/"name": "backingImport/ { found = 1 } found && /"real_time"/ { gsub(/[ ,]/, "", $2); printf "%.1f\n", $2; exit }')

require_number "our import" "$ours_ms"
require_number "sox" "$sox_ms"

echo "$seconds s stereo WAV, 48 kHz"
echo "  ours: ${ours_ms} ms (decode, library copy, overview)"
echo "  sox: ${sox_ms} ms (decode to 32-bit float file)"
echo "  ratio ours/sox: $(ratio "$ours_ms" "$sox_ms")"
