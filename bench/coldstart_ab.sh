#!/usr/bin/env bash
# Before and after on a shared machine: runs bench/coldstart_bench.cc's cold
# configuration of one engine and flow from two or more builds, alternating
# build by build so that both see the same moments of load, each run in a
# process of its own pinned to core 1. Prints per build the median and range
# of the CPU-time throughput, the faults, bytes per request and result digest.
#
#   bench/coldstart_ab.sh ENGINE FLOW REPEATS BUILD_DIR...
#   e.g. bench/coldstart_ab.sh book B 7 build/base build/cpp
set -euo pipefail
engine=$1 flow=$2 repeats=$3
shift 3
flows=$(mktemp -d)
trap 'rm -rf "$flows"' EXIT
"$1/coldstart_bench" gen "$flow" "$flows/$flow"

declare -A rates last
for _ in $(seq "$repeats"); do
  for build in "$@"; do
    line=$(taskset -c 1 "$build/coldstart_bench" run "$engine" "$flow" "$flows/$flow" cold)
    rates[$build]+=" $(sed -n 's/.*mops_cpu=\([0-9.]*\).*/\1/p' <<<"$line")"
    last[$build]=$(grep -o 'minflt=[0-9]* \|bytes_per_request=[0-9.]* \|digest=[0-9a-f]*' <<<"$line" | tr -d '\n')
  done
done
echo "# load: $(cut -d' ' -f1-3 /proc/loadavg)"
for build in "$@"; do
  summary=$(tr ' ' '\n' <<<"${rates[$build]}" | grep . | sort -n |
            awk '{v[NR]=$1} END {printf "median %.2f (%.2f-%.2f)", v[int((NR+1)/2)], v[1], v[NR]}')
  echo "$engine $flow $build M req/s $summary ${last[$build]}"
done
