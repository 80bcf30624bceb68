#!/usr/bin/env bash
# Saves and opens a session holding 1 GiB of media in four files (the sessionSave and sessionLoad
# benchmarks), and does the same work with the common tools on the same files: sha256sum and
# zip -0 for a save, unzip and sha256sum for an open. Prints the times and the ratios ours/tools,
# which should be at most 1.2.
# Usage: benchmarks/session-vs-zip.sh [--quick] [BUILD_DIR]   (default build/release; built if
# missing; quick: 1 MiB in four files, one run each)
set -euo pipefail

source "$(dirname "$0")/common.sh" "$@"
mkdir -p "$scratch/media" "$scratch/out"

megabytes_per_file=$(pick 256 0.25)
runs=$(pick 3 1)
for i in 1 2 3 4; do
  head -c "$(awk -v m="$megabytes_per_file" 'BEGIN { print m * 1048576 }')" /dev/urandom > "$scratch/media/take$i.wav"
done
media_label=$(pick "1 GiB" "1 MiB")

# Ours: the best of three repetitions of each (the names carry the real-time suffix).
TEQO_SESSION_BENCH_MEDIA="$scratch/media" "$bench" --benchmark_filter='^session(Save|Load)/' \
  --benchmark_repetitions="$runs" "${benchmark_quick_flags[@]}" \
  --benchmark_out="$scratch/ours.json" --benchmark_out_format=json >/dev/null 2>&1
best() {
  python3 -c 'import json, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration" and b["name"].startswith(sys.argv[2])]
print(int(min(b["real_time"] for b in runs)))' "$scratch/ours.json" "$1"
}
ours_save=$(best sessionSave/)
ours_load=$(best sessionLoad/)

# The tools: the best of three runs each.
milliseconds() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
tools_save=""
tools_load=""
for _ in $(seq "$runs"); do
  rm -f "$scratch/tools.zip"
  start=$(date +%s%N)
  sha256sum "$scratch"/media/* >/dev/null
  (cd "$scratch/media" && zip -0 -q "$scratch/tools.zip" take1.wav take2.wav take3.wav take4.wav)
  elapsed=$(milliseconds "$start")
  if [ -z "$tools_save" ] || [ "$elapsed" -lt "$tools_save" ]; then tools_save=$elapsed; fi

  rm -rf "$scratch/out" && mkdir "$scratch/out"
  start=$(date +%s%N)
  unzip -q -o "$scratch/tools.zip" -d "$scratch/out"
  sha256sum "$scratch"/out/* >/dev/null
  elapsed=$(milliseconds "$start")
  if [ -z "$tools_load" ] || [ "$elapsed" -lt "$tools_load" ]; then tools_load=$elapsed; fi
done

for measured in ours_save ours_load tools_save tools_load; do
  require_number "$measured" "${!measured}"
done

echo "$media_label of media in four files"
echo "  save: ours ${ours_save} ms, sha256sum + zip -0 ${tools_save} ms"
echo "  open: ours ${ours_load} ms (into an empty folder), unzip + sha256sum ${tools_load} ms"
echo "  ratio save ours/tools: $(ratio "$ours_save" "$tools_save") (at most 1.2)"
echo "  ratio open ours/tools: $(ratio "$ours_load" "$tools_load") (at most 1.2)"
