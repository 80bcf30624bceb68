#!/usr/bin/env bash
# Reads back and verifies a saved clone reference source of the largest size the store reads
# (26,464,096 bytes), and hashes the same file with sha256sum; prints both times and their ratio.
# Usage: benchmarks/reference-vs-sha256sum.sh [BUILD_DIR]   (default build/release; built if missing)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
bench="$build/benchmarks/teqo_benchmarks"

if [ ! -x "$bench" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target teqo_benchmarks
  bench="$root/build/release/benchmarks/teqo_benchmarks"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source="$scratch/source.wav"
head -c 26464096 /dev/urandom > "$source"

TEQO_CLONE_BENCH_SOURCE="$source" "$bench" --benchmark_filter='^readLargestSavedSource$' \
  --benchmark_repetitions=5 --benchmark_out="$scratch/ours.json" --benchmark_out_format=json >/dev/null 2>&1
ours=$(python3 -c 'import json, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration"]
print(int(min(b["real_time"] for b in runs) * 1000))' "$scratch/ours.json")

# sha256sum: best of five runs, the file already in the page cache as ours was.
best_tool=""
for _ in 1 2 3 4 5; do
  start=$(date +%s%N)
  sha256sum "$source" >/dev/null
  elapsed=$(( ($(date +%s%N) - start) / 1000 ))
  if [ -z "$best_tool" ] || [ "$elapsed" -lt "$best_tool" ]; then best_tool=$elapsed; fi
done

echo "source:        $(stat -c %s "$source") bytes"
echo "sha256sum:     $((best_tool / 1000)) ms"
echo "readSource:    $((ours / 1000)) ms (read whole, hashed, compared)"
python3 -c "import sys; print('ratio (ours / sha256sum): %.2f' % (int(sys.argv[1]) / int(sys.argv[2])))" "$ours" "$best_tool"
