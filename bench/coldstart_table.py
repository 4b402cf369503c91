"""Summarises bench/coldstart.sh output: per engine, flow and heap, the median
and range of the CPU-time throughput, and the median faults and RSS figures.

    bench/coldstart.sh > runs.txt && python3 bench/coldstart_table.py runs.txt
"""
import statistics
import sys
from collections import defaultdict


def main(path):
    runs = defaultdict(list)
    for line in open(path):
        if line.startswith("#") or "=" not in line:
            if line.startswith("#"):
                print(line.rstrip())
            continue
        fields = dict(item.split("=", 1) for item in line.split())
        runs[(fields["engine"], fields["flow"], fields["heap"])].append(fields)
    print("| engine | flow | heap | M req/s (CPU), median | range | minor faults | RSS growth MiB | bytes/request | peak RSS MiB |")
    print("|---|---|---|---:|---|---:|---:|---:|---:|")
    for (engine, flow, heap), rows in runs.items():
        mops = [float(r["mops_cpu"]) for r in rows]
        def med(key):
            return statistics.median(float(r[key]) for r in rows)
        print(f"| {engine} | {flow} | {heap} | {statistics.median(mops):.2f} | {min(mops):.2f}-{max(mops):.2f} "
              f"| {med('minflt'):.0f} | {med('rss_growth_mib'):.1f} | {med('bytes_per_request'):.1f} | {med('maxrss_mib'):.1f} |")
    digests = defaultdict(set)
    for (engine, flow, _), rows in runs.items():
        for r in rows:
            digests[(engine, flow)].add((r["digest"], r["trades"], r["orders"]))
    for key, values in digests.items():
        if len(values) != 1:
            print(f"DIFFERENT OUTCOMES for {key}: {values}")


if __name__ == "__main__":
    main(sys.argv[1])
