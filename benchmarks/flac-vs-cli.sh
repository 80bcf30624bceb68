#!/usr/bin/env bash
# Encodes the same 5-minute stereo take (44100 Hz, 16-bit) with our upload encoder and with
# Debian's flac command at the same level (-5), and prints both times and their ratio.
# Usage: benchmarks/flac-vs-cli.sh [--quick] [BUILD_DIR]   (default build/release; built if
# missing; quick: a 1-second take, one run)
set -euo pipefail

source "$(dirname "$0")/common.sh" "$@"
take="$scratch/take.wav"

# The take: 10 s of a sung-like tone with vibrato, harmonics and a little noise, repeated.
repeats=$(pick 30 1)
seconds=$(pick 10 1)
runs=$(pick 5 1)
python3 - "$take" "$seconds" "$repeats" <<'PY'
import array, math, random, sys, wave
rate, seconds, repeats = 44100, int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(42)
samples = array.array('h')
for i in range(rate * seconds):
    t = i / rate
    pitch = 220.0 * (1.0 + 0.01 * math.sin(2 * math.pi * 5.0 * t))
    phase = 2 * math.pi * pitch * t
    tone = 0.4 * math.sin(phase) + 0.15 * math.sin(2 * phase) + 0.05 * math.sin(3 * phase)
    left = tone + 0.01 * (rng.random() - 0.5)
    right = 0.9 * left + 0.01 * (rng.random() - 0.5)
    samples.append(int(round(left * 32767)))
    samples.append(int(round(right * 32767)))
with wave.open(sys.argv[1], 'wb') as out:
    out.setnchannels(2)
    out.setsampwidth(2)
    out.setframerate(rate)
    data = samples.tobytes()
    out.writeframes(data * repeats)
PY

# flac: best of five runs, writing to the scratch folder.
best_cli=""
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  flac -5 -f -s -o "$scratch/cli.flac" "$take"
  elapsed=$(( ($(date +%s%N) - start) / 1000 ))
  if [ -z "$best_cli" ] || [ "$elapsed" -lt "$best_cli" ]; then best_cli=$elapsed; fi
done

TEQO_UPLOAD_BENCH_WAV="$take" "$bench" --benchmark_filter='^flacEncoding' --benchmark_repetitions="$runs" \
  "${benchmark_quick_flags[@]}" --benchmark_out="$scratch/ours.json" --benchmark_out_format=json >/dev/null 2>&1
ours=$(python3 -c 'import json, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration"]
print(int(min(b["real_time"] for b in runs) * 1000))' "$scratch/ours.json")

require_number "our encoder" "$ours"
require_number "flac" "$best_cli"

cli_size=$(stat -c %s "$scratch/cli.flac")
echo "take:              $(stat -c %s "$take") bytes WAV"
echo "flac -5 command:   $((best_cli / 1000)) ms, $cli_size bytes"
echo "upload encoder:    $((ours / 1000)) ms"
echo "ratio (ours / flac): $(ratio "$ours" "$best_cli")"
