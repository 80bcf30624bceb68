#!/usr/bin/env bash
# Analyses the same 5-minute backing track (44100 Hz, stereo, 16-bit: kick, snare and chords at
# 118 bpm) with the tempo and key analysis and with `aubio tempo`, and prints both tempos and the
# ratio of their times.
# Usage: benchmarks/tempo-vs-aubio.sh [--quick] [BUILD_DIR]   (default build/release; built if
# missing; quick: 8 seconds, one run)
set -euo pipefail

source "$(dirname "$0")/common.sh" "$@"
track="$scratch/backing.wav"

seconds=$(pick 300 8)
runs=$(pick 3 1)
python3 - "$track" "$seconds" <<'PY'
import array, math, random, sys, wave
rate, bpm, seconds = 44100, 118.0, int(sys.argv[2])
beat = 60.0 / bpm * rate
chords = [[57, 60, 64], [53, 57, 60], [48, 52, 55], [55, 59, 62]]
cycle_length = min(int(round(32 * beat)), rate * seconds)
rng = random.Random(3)
hz = lambda note: 440.0 * 2.0 ** ((note - 69) / 12.0)
cycle = []
for i in range(cycle_length):
    index = int(i / beat)
    since = (i - index * beat) / rate
    value = 0.0
    for note in chords[(index // 4) % 4]:
        phase = 2 * math.pi * hz(note) * i / rate
        value += 0.06 * (math.sin(phase) + 0.5 * math.sin(2 * phase) + 0.25 * math.sin(3 * phase))
    value += 0.6 * math.exp(-since * 30.0) * math.sin(2 * math.pi * 60.0 * since)
    if index % 2 == 1:
        value += 0.3 * math.exp(-since * 40.0) * (rng.random() * 2 - 1)
    cycle.append(max(-32767, min(32767, int(round(value * 32767)))))
frames = array.array('h')
total = rate * seconds
while len(frames) < 2 * total:
    for sample in cycle:
        frames.append(sample)
        frames.append(sample)
del frames[2 * total:]
with wave.open(sys.argv[1], 'wb') as out:
    out.setnchannels(2)
    out.setsampwidth(2)
    out.setframerate(rate)
    out.writeframes(frames.tobytes())
PY

# aubio: best of three runs.
best_aubio=""
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  aubio_tempo=$(aubio tempo -i "$track" 2>/dev/null | tail -n 1)
  elapsed=$(( ($(date +%s%N) - start) / 1000 ))
  if [ -z "$best_aubio" ] || [ "$elapsed" -lt "$best_aubio" ]; then best_aubio=$elapsed; fi
done

TEQO_BACKING_BENCH_WAV="$track" "$bench" --benchmark_filter='^backingTrackAnalysis/' --benchmark_repetitions="$runs" \
  "${benchmark_quick_flags[@]}" --benchmark_out="$scratch/ours.json" --benchmark_out_format=json >/dev/null 2>&1
read -r ours our_bpm < <(python3 -c 'import json, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration"]
print(int(min(b["real_time"] for b in runs) * 1000), runs[0]["bpm"])' "$scratch/ours.json")

require_number "our analysis" "$ours"
require_number "aubio" "$best_aubio"

echo "track:             $seconds s, 118 bpm, $(stat -c %s "$track") bytes WAV"
echo "aubio tempo:       $((best_aubio / 1000)) ms, $aubio_tempo"
echo "tempo and key:     $((ours / 1000)) ms, $our_bpm bpm"
echo "ratio (ours / aubio): $(ratio "$ours" "$best_aubio")"
