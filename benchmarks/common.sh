# The start every comparison script shares; sourced, never run on its own:
#   source "$(dirname "$0")/common.sh" "$@"
# Sets root (the checkout), build (the first argument, default build/release), bench (its
# teqo_benchmarks; it and any further programs of benchmarks/ named in extra_targets are built in
# the release preset when one is missing) and scratch (a folder removed when the script exits).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/release}
bench="$build/benchmarks/teqo_benchmarks"

missing=0
for program in teqo_benchmarks ${extra_targets:-}; do
  [ -x "$build/benchmarks/$program" ] || missing=1
done

if [ "$missing" = 1 ]; then
  build="$root/build/release"
  bench="$build/benchmarks/teqo_benchmarks"
  (cd "$root" && cmake --preset release >/dev/null &&
    cmake --build --preset release --target teqo_benchmarks ${extra_targets:-})
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
