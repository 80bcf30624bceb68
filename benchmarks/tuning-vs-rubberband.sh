#!/usr/bin/env bash
# Tunes the same 5-minute take (48 kHz, mono, 16-bit: a sung-like tone with vibrato, a new note
# every 4 s and a second of silence after each) with the source tuning render, and passes it with
# our correction curve as a pitch map through the rubberband tool (R3 engine, formants preserved,
# real-time mode); prints both times and their ratio.
# Usage: benchmarks/tuning-vs-rubberband.sh [--quick] [BUILD_DIR]   (default build/release; built
# if missing; quick: one phrase, one run)
set -euo pipefail

source "$(dirname "$0")/common.sh" "$@"
take="$scratch/take.wav"
map="$scratch/pitchmap.txt"

# Six phrases of 4 s make a 24 s cycle, repeated to 5 minutes.
seconds=$(pick 300 4)
runs=$(pick 3 1)
python3 - "$take" "$seconds" <<'PY'
import array, math, sys, wave
rate, seconds = 48000, int(sys.argv[2])
notes = [57.3, 59.8, 61.2, 62.9, 64.4, 60.6]
cycle = array.array('h')
phase = 0.0
for i in range(rate * min(24, seconds)):
    t = i / rate
    phrase = int(t / 4.0)
    within = t - phrase * 4.0
    level = min(1.0, within / 0.02, (3.0 - within) / 0.02) if within < 3.0 else 0.0
    note = notes[phrase % 6] + 0.3 * math.sin(2 * math.pi * 5.5 * t)
    phase += 2 * math.pi * 440.0 * 2.0 ** ((note - 69.0) / 12.0) / rate
    tone = math.sin(phase) + 0.5 * math.sin(2 * phase) + 0.3 * math.sin(3 * phase) + 0.15 * math.sin(4 * phase)
    cycle.append(int(round(0.35 * level * tone * 32767)))
samples = (cycle * (seconds // 24 + 1))[: rate * seconds]
with wave.open(sys.argv[1], 'wb') as out:
    out.setnchannels(1)
    out.setsampwidth(2)
    out.setframerate(rate)
    out.writeframes(samples.tobytes())
PY

# Ours first: the benchmark writes its correction curve as the pitch map the tool then uses.
TEQO_TUNING_BENCH_WAV="$take" TEQO_TUNING_BENCH_PITCHMAP="$map" "$bench" --benchmark_filter='^sourceTuningRender/' \
  --benchmark_repetitions="$runs" --benchmark_out="$scratch/ours.json" --benchmark_out_format=json >/dev/null 2>&1
ours=$(python3 -c 'import json, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration"]
print(int(min(b["real_time"] for b in runs) * 1000))' "$scratch/ours.json")

# rubberband-r3: best of three runs.
best_tool=""
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  rubberband-r3 -q -R -F --pitchmap "$map" "$take" "$scratch/tool.wav" >/dev/null 2>&1
  elapsed=$(( ($(date +%s%N) - start) / 1000 ))
  if [ -z "$best_tool" ] || [ "$elapsed" -lt "$best_tool" ]; then best_tool=$elapsed; fi
done

require_number "our tuning" "$ours"
require_number "rubberband-r3" "$best_tool"

echo "take:              $seconds s, $(stat -c %s "$take") bytes WAV, pitch map of $(wc -l < "$map") points"
echo "rubberband-r3:     $((best_tool / 1000)) ms"
echo "source tuning:     $((ours / 1000)) ms (pitch analysis, correction, shifting and mix)"
echo "ratio (ours / rubberband-r3): $(ratio "$ours" "$best_tool")"
