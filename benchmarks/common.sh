# The start every comparison script shares; sourced, never run on its own:
#   source "$(dirname "$0")/common.sh" "$@"
# Arguments: [--quick] [BUILD_DIR]. TEQO_BENCH_QUICK=1 is the same as --quick.
# Sets root (the checkout), build (BUILD_DIR, default build/release), bench (its teqo_benchmarks;
# it and any further programs of benchmarks/ named in extra_targets are built in the release
# preset when one is missing), scratch (a folder removed when the script exits) and quick (1 in
# quick mode: a tiny input, one run of each side, so that the script is checked in seconds; the
# numbers then say nothing about speed). In quick mode a missing program is an error: the caller
# chose the build to check.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
quick=${TEQO_BENCH_QUICK:-0}
build=$root/build/release

for argument in "$@"; do
  case $argument in
    --quick) quick=1 ;;
    -*) echo "$(basename "$0"): unknown option $argument" >&2; exit 2 ;;
    *) build=$argument ;;
  esac
done

build=$(cd "$build" 2>/dev/null && pwd || echo "$build")
bench="$build/benchmarks/teqo_benchmarks"

missing=()
for program in teqo_benchmarks ${extra_targets:-}; do
  [ -x "$build/benchmarks/$program" ] || missing+=("$program")
done

if [ "${#missing[@]}" -gt 0 ]; then
  if [ "$quick" = 1 ]; then
    echo "$(basename "$0"): $build/benchmarks lacks ${missing[*]}; build it first." >&2
    exit 1
  fi
  build="$root/build/release"
  bench="$build/benchmarks/teqo_benchmarks"
  (cd "$root" && cmake --preset release >/dev/null &&
    cmake --build --preset release --target teqo_benchmarks ${extra_targets:-})
fi

# The benchmark's own flags for one repetition: in quick mode a single iteration.
benchmark_quick_flags=()
[ "$quick" = 1 ] && benchmark_quick_flags=(--benchmark_min_time=0)

# pick FULL QUICK: the value for this mode.
pick() { if [ "$quick" = 1 ]; then echo "$2"; else echo "$1"; fi; }

# require_number WHAT VALUE: stops the script when a measurement came out empty or not a number,
# so that a benchmark renamed or broken fails the script instead of printing a ratio of nothing.
require_number() {
  if ! [[ $2 =~ ^[0-9]+([.][0-9]+)?([eE][-+]?[0-9]+)?$ ]]; then
    echo "$(basename "$0"): no measurement for $1 (got \"$2\")." >&2
    exit 1
  fi
}

# ratio A B: A / B to two places; "-" when B is zero, as a tiny quick input can make it.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "-"; else printf "%.2f", a / b }'; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
