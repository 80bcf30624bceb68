#!/usr/bin/env bash
# Imports the same 10-minute 48 kHz stereo WAV with our backing-track loader (the backingImport
# benchmark: decode, library copy and overview) and decodes and rewrites it with sox, and prints
# the ratio of the times (below 1: ours is faster). Usage:
#   bash benchmarks/backing-import-vs-sox.sh [BUILD_DIR]   (default build/release; built if missing)
set -euo pipefail

source "$(dirname "$0")/common.sh" "$@"

sox -n -r 48000 -c 2 -b 16 "$scratch/song.wav" synth 600 sine 110 synth 600 pinknoise mix vol 0.3

runs=3
sox_ns=0
for _ in $(seq $runs); do
  start=$(date +%s%N)
  sox "$scratch/song.wav" -b 32 -e floating-point "$scratch/decoded.wav"
  sox_ns=$(( sox_ns + $(date +%s%N) - start ))
done
sox_ms=$(awk -v ns="$sox_ns" -v n="$runs" 'BEGIN { printf "%.1f", ns / n / 1e6 }')

ours_ms=$(TEQO_BACKING_IMPORT_WAV="$scratch/song.wav" "$bench" --benchmark_filter='^backingImport' \
  --benchmark_format=json 2>/dev/null |
  awk -F: '/"name": "backingImport/ { found = 1 } found && /"real_time"/ { gsub(/[ ,]/, "", $2); print $2; exit }')

echo "10 min stereo WAV, 48 kHz"
echo "  ours: ${ours_ms} ms (decode, library copy, overview)"
echo "  sox: ${sox_ms} ms (decode to 32-bit float file)"
awk -v o="$ours_ms" -v s="$sox_ms" 'BEGIN { printf "  ratio ours/sox: %.2f\n", o / s }'
