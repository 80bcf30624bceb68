#!/usr/bin/env bash
# Converts the same five-minute 48 kHz mono take to 44.1 kHz with our converter (the
# convert48kTo44k benchmark, which reads the take the script makes) and with sox's
# very-high-quality rate effect, and prints the ratio of the times (below 1: ours is faster).
# Usage:
#   bash benchmarks/convert-vs-sox.sh [--quick] [BUILD_DIR]   (default build/release; built if
#   missing; quick: a 2-second take, one run)
set -euo pipefail

source "$(dirname "$0")/common.sh" "$@"

# A voice-like test take: a tone with a little noise, 32-bit float, so no dither or clipping
# muddles the comparison.
seconds=$(pick 300 2)
sox -n -r 48000 -c 1 -b 32 -e floating-point "$scratch/take.wav" synth "$seconds" sine 220 synth "$seconds" whitenoise mix vol 0.3

runs=$(pick 5 1)
sox_ns=0
for _ in $(seq $runs); do
  start=$(date +%s%N)
  sox "$scratch/take.wav" -r 44100 "$scratch/converted.wav" rate -v
  sox_ns=$(( sox_ns + $(date +%s%N) - start ))
done
sox_ms=$(awk -v ns="$sox_ns" -v n="$runs" 'BEGIN { printf "%.1f", ns / n / 1e6 }')

ours_ms=$(TEQO_CONVERT_BENCH_WAV="$scratch/take.wav" "$bench" --benchmark_filter='^convert48kTo44k$' \
  --benchmark_repetitions=$runs "${benchmark_quick_flags[@]}" --benchmark_format=json 2>/dev/null |
  python3 -c 'import json, sys
runs = [b for b in json.load(sys.stdin)["benchmarks"] if b.get("run_type") == "iteration"]
print("%.3f" % (sum(b["real_time"] for b in runs) / len(runs)))')

require_number "our conversion" "$ours_ms"
require_number "sox" "$sox_ms"

echo "$seconds s mono, 48 kHz -> 44.1 kHz"
echo "  ours: ${ours_ms} ms (in memory)"
echo "  sox rate -v: ${sox_ms} ms (file to file)"
echo "  ratio ours/sox: $(ratio "$ours_ms" "$sox_ms")"
