"""Quote round trip against the local fake gateway (tools/fake_tws.py): tessarin's
IbkrBroker.quote and ib_async's reqMktData snapshot (IB.reqTickers) side by side,
each against its own fresh fake server process answering the same ticks.

Run: python bench/broker_quote_bench.py [--quotes N]
"""

import argparse
import pathlib
import statistics
import subprocess
import sys
import time

import tessarin

ROOT = pathlib.Path(__file__).resolve().parent.parent


def start_fake():
    process = subprocess.Popen([sys.executable, str(ROOT / "tools" / "fake_tws.py")], stdout=subprocess.PIPE, text=True)
    port = int(process.stdout.readline().split()[1])
    return process, port


def timed(fn, n):
    samples = []
    for _ in range(n):
        start = time.perf_counter()
        fn()
        samples.append(time.perf_counter() - start)
    return samples


def report(name, samples):
    median = statistics.median(samples)
    p90 = sorted(samples)[int(0.9 * len(samples))]
    print(f"{name:34s} median {median * 1e6:8.0f} us   p90 {p90 * 1e6:8.0f} us   ({len(samples)} quotes)")
    return median


def bench_tessarin(n):
    process, port = start_fake()
    try:
        broker = tessarin.IbkrBroker("127.0.0.1", port, 1)
        broker.connect()
        timed(lambda: broker.quote("AAPL"), 20)  # warm-up
        return report("tessarin IbkrBroker.quote", timed(lambda: broker.quote("AAPL"), n))
    finally:
        process.kill()
        process.wait()


def bench_ib_async(n):
    try:
        import ib_async
    except ImportError:
        print("ib_async not installed: skipped")
        return None
    process, port = start_fake()
    try:
        ib = ib_async.IB()
        ib.connect("127.0.0.1", port, clientId=2, timeout=10, fetchFields=ib_async.StartupFetchNONE)
        contract = ib_async.Stock("AAPL", "SMART", "USD", conId=265598)
        timed(lambda: ib.reqTickers(contract), 20)
        result = report("ib_async reqTickers (snapshot)", timed(lambda: ib.reqTickers(contract), n))
        ib.disconnect()
        return result
    finally:
        process.kill()
        process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quotes", type=int, default=500)
    args = parser.parse_args()
    ours = bench_tessarin(args.quotes)
    theirs = bench_ib_async(args.quotes)
    if theirs:
        print(f"ib_async / tessarin median: {theirs / ours:.1f}x")


if __name__ == "__main__":
    main()
