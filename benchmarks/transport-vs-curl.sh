#!/usr/bin/env bash
# Sends the same HTTPS requests with the service transport (teqo_benchmarks) and with the curl
# command to one fake service on 127.0.0.1, and prints the time per request of each and the
# ratio (transport / curl; below 1 means the transport is faster). Both trust the system's CA
# certificates plus the fake service's CA.
#   benchmarks/transport-vs-curl.sh [--quick] [BUILD_DIR]   (default build/release; built if missing)
set -euo pipefail

extra_targets=teqo_benchmark_server
source "$(dirname "$0")/common.sh" "$@"
server="$build/benchmarks/teqo_benchmark_server"

coproc SERVER { "$server"; }
trap 'exec {SERVER[1]}>&-; wait "$SERVER_PID" 2>/dev/null || true; rm -rf "$scratch"' EXIT
read -r base ca <&"${SERVER[0]}"
url="$base/info"
body='{"username":"singer","access_token":"token"}'

# curl trusts exactly what the transport trusts: the system bundle followed by the test CA.
system_bundle=$(curl-config --ca 2>/dev/null || true)
[ -f "$system_bundle" ] || system_bundle=/etc/ssl/certs/ca-certificates.crt
cat "$system_bundle" "$ca" > "$scratch/bundle.pem"
curl_request=(curl -sS --no-progress-meter --cacert "$scratch/bundle.pem" -H 'Content-Type: application/json' --data "$body")

rounds=$(pick 20 2)
parallel_rounds=$(pick 10 1)

# Microseconds per request as curl measures its own transfers (process start-up excluded).
average_us() { awk '{ total += $1 } END { printf "%.0f", total / NR * 1000000 }'; }

# A fresh curl process per request: new connection, full handshake, CA bundle loaded.
for _ in $(seq "$rounds"); do
  "${curl_request[@]}" -w '%{time_total}\n' -o /dev/null "$url"
done > "$scratch/fresh.txt"
curl_fresh=$(average_us < "$scratch/fresh.txt")

# One curl process, many requests over its kept-alive connection; the first one is left out.
urls=()
for _ in $(seq "$((rounds + 1))"); do urls+=(-o /dev/null "$url"); done
"${curl_request[@]}" -w '%{time_total}\n' "${urls[@]}" | tail -n +2 > "$scratch/open.txt"
curl_open=$(average_us < "$scratch/open.txt")

# Eight first requests at once in one curl run (--parallel): the wall time of the round is that
# of its slowest transfer.
eight=()
for _ in $(seq 8); do eight+=(-o /dev/null "$url"); done
for _ in $(seq "$parallel_rounds"); do
  "${curl_request[@]}" --parallel --parallel-immediate --parallel-max 8 -w '%{time_total}\n' \
    "${eight[@]}" | sort -n | tail -1
done > "$scratch/parallel.txt"
curl_parallel=$(average_us < "$scratch/parallel.txt")

TEQO_BENCHMARK_SERVICE_URL="$base" TEQO_CA_FILE="$ca" "$bench" \
  --benchmark_filter='requestOnOpenConnection|firstRequestOnFreshConnection|firstRequestsOfEightThreadsAtOnce' \
  --benchmark_format=json --benchmark_min_time="$(pick 1 0)" > "$scratch/transport.json" 2>/dev/null

transport_us() {
  python3 - "$scratch/transport.json" "$1" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
run = next(r for r in runs if r["name"].startswith(sys.argv[2]))
factor = {"ns": 0.001, "us": 1.0, "ms": 1000.0, "s": 1000000.0}[run["time_unit"]]
# A threaded run reports the wall time divided among its threads: one round takes threads times that.
print(round(run["real_time"] * factor * run.get("threads", 1)))
PY
}

transport_fresh=$(transport_us firstRequestOnFreshConnection)
transport_parallel=$(transport_us firstRequestsOfEightThreadsAtOnce)
transport_open=$(transport_us requestOnOpenConnection)

for measured in curl_fresh curl_open curl_parallel transport_fresh transport_parallel transport_open; do
  require_number "$measured" "${!measured}"
done

printf '%-42s %14s %12s %8s\n' "requests" "transport (us)" "curl (us)" "ratio"
row() { printf '%-42s %14s %12s %8s\n' "$1" "$2" "$3" "$(ratio "$2" "$3")"; }
row "first request on a fresh connection" "$transport_fresh" "$curl_fresh"
row "8 threads' first requests at once" "$transport_parallel" "$curl_parallel"
row "request on an open connection" "$transport_open" "$curl_open"
