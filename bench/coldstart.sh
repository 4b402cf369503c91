#!/usr/bin/env bash
# Runs bench/coldstart_bench.cc's matrix, every configuration in a process of its
# own pinned to one core, and prints one key=value line per run.
#
#   bench/coldstart.sh [BUILD_DIR] [REPEATS]     (default build/cpp, 3)
set -euo pipefail
build=${1:-build/cpp}
repeats=${2:-3}
bench="$build/coldstart_bench"
flows=$(mktemp -d)
trap 'rm -rf "$flows"' EXIT

for flow in A B; do "$bench" gen "$flow" "$flows/$flow"; done
echo "# $(date -u +%FT%TZ) load: $(cut -d' ' -f1-3 /proc/loadavg)"
for engine in book exchange replay; do
  for flow in A B; do
    for heap in cold warm second fixed raised; do
      for _ in $(seq "$repeats"); do
        taskset -c 1 "$bench" run "$engine" "$flow" "$flows/$flow" "$heap"
      done
    done
  done
done
echo "# done load: $(cut -d' ' -f1-3 /proc/loadavg)"
