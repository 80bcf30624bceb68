#!/usr/bin/env bash
# Converts the same five-minute 48 kHz mono take to 44.1 kHz with our converter (the
# convert48kTo44k benchmark) and with sox's very-high-quality rate effect, and prints the
# ratio of the times (below 1: ours is faster). Usage:
#   bash benchmarks/convert-vs-sox.sh [BUILD_DIR]   (default build/release; built if missing)
set -euo pipefail

source "$(dirname "$0")/common.sh" "$@"

# A voice-like test take: a tone with a little noise, 32-bit float, so no dither or clipping
# muddles the comparison.
sox -n -r 48000 -c 1 -b 32 -e floating-point "$scratch/take.wav" synth 300 sine 220 synth 300 whitenoise mix vol 0.3

runs=5
sox_ns=0
for _ in $(seq $runs); do
  start=$(date +%s%N)
  sox "$scratch/take.wav" -r 44100 "$scratch/converted.wav" rate -v
  sox_ns=$(( sox_ns + $(date +%s%N) - start ))
done
sox_ms=$(awk -v ns="$sox_ns" -v n="$runs" 'BEGIN { printf "%.1f", ns / n / 1e6 }')

ours_ms=$("$bench" --benchmark_filter='^convert48kTo44k$' --benchmark_repetitions=$runs \
  --benchmark_report_aggregates_only=true --benchmark_format=json 2>/dev/null |
  awk -F: '/"name": "convert48kTo44k_mean"/ { mean = 1 } mean && /"real_time"/ { gsub(/[ ,]/, "", $2); print $2; exit }')

echo "5 min mono, 48 kHz -> 44.1 kHz"
echo "  ours: ${ours_ms} ms (in memory)"
echo "  sox rate -v: ${sox_ms} ms (file to file)"
awk -v o="$ours_ms" -v s="$sox_ms" 'BEGIN { printf "  ratio ours/sox: %.2f\n", o / s }'
