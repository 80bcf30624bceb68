#!/usr/bin/env bash
# Runs every comparison script of benchmarks/ in quick mode (a tiny input, one run of each side)
# against one build, so that a script that no longer runs fails the test command rather than
# its next reader. The numbers say nothing about speed. Fails when any script fails.
#   benchmarks/run-quick.sh BUILD_DIR   (needs BUILD_DIR/benchmarks/teqo_benchmarks and
#                                        teqo_benchmark_server; nothing is built)
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: benchmarks/run-quick.sh BUILD_DIR}
failed=()

for script in "$here"/*-vs-*.sh; do
  name=$(basename "$script")
  started=$SECONDS
  output=$(bash "$script" --quick "$build" 2>&1)
  status=$?
  if [ "$status" -eq 0 ]; then
    echo "run-quick: $name passed ($((SECONDS - started)) s)"
  else
    echo "run-quick: $name failed (exit $status):"
    printf '%s\n' "$output" | sed 's/^/    /'
    failed+=("$name")
  fi
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "run-quick: ${#failed[@]} comparison script(s) failed: ${failed[*]}" >&2
  exit 1
fi
echo "run-quick: every comparison script ran"
