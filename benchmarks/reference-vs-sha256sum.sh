#!/usr/bin/env bash
# Reads back and verifies a saved clone reference source of the largest size the store reads
# (26,464,096 bytes), and hashes the same file with sha256sum; prints both times and their ratio.
# Usage: benchmarks/reference-vs-sha256sum.sh [--quick] [BUILD_DIR]   (default build/release;
# built if missing; quick: a 64 KiB source, one run)
set -euo pipefail

source "$(dirname "$0")/common.sh" "$@"
source="$scratch/source.wav"
head -c "$(pick 26464096 65536)" /dev/urandom > "$source"
runs=$(pick 5 1)

TEQO_CLONE_BENCH_SOURCE="$source" "$bench" --benchmark_filter='^readLargestSavedSource$' \
  --benchmark_repetitions="$runs" "${benchmark_quick_flags[@]}" --benchmark_out="$scratch/ours.json" --benchmark_out_format=json >/dev/null 2>&1
ours=$(python3 -c 'import json, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration"]
print(int(min(b["real_time"] for b in runs) * 1000))' "$scratch/ours.json")

# sha256sum: best of five runs, the file already in the page cache as ours was.
best_tool=""
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  sha256sum "$source" >/dev/null
  elapsed=$(( ($(date +%s%N) - start) / 1000 ))
  if [ -z "$best_tool" ] || [ "$elapsed" -lt "$best_tool" ]; then best_tool=$elapsed; fi
done

require_number "our read" "$ours"
require_number "sha256sum" "$best_tool"

echo "source:        $(stat -c %s "$source") bytes"
echo "sha256sum:     $((best_tool / 1000)) ms"
echo "readSource:    $((ours / 1000)) ms (read whole, hashed, compared)"
echo "ratio (ours / sha256sum): $(ratio "$ours" "$best_tool")"
