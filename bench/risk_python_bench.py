"""Per-call cost of the RiskEngine from Python: check_order against the
interpreter's call floor (max(1, 2, 3)) in the same loop shape, and check_batch
with a 500-order rebalancing batch.

Run: python bench/risk_python_bench.py [--calls N]
"""

import argparse
import random
import time

import tessarin


def best_of(fn, repeat=7):
    return min(fn() for _ in range(repeat))


def floor_loop(n):
    def run():
        call = max
        start = time.perf_counter()
        for _ in range(n):
            call(1, 2, 3)
        return time.perf_counter() - start

    return best_of(run) / n


def check_order_loop(engine, positions, n):
    def run():
        call = engine.check_order
        start = time.perf_counter()
        for _ in range(n):
            call("AAPL", "buy", 100, 15000, 10_000_000, positions)
        return time.perf_counter() - start

    return best_of(run) / n


def check_batch_loop(engine, orders, held, targets, n):
    def run():
        start = time.perf_counter()
        for _ in range(n):
            engine.check_batch(orders, 1_000_000_000, held, targets)
        return time.perf_counter() - start

    return best_of(run) / n


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--calls", type=int, default=200_000)
    args = parser.parse_args()
    n = args.calls

    engine = tessarin.RiskEngine()
    positions = [("AAPL", 100), ("MSFT", -50), ("GOOG", 10)]
    floor = floor_loop(n)
    order = check_order_loop(engine, positions, n)

    rng = random.Random(7)
    symbols = [f"S{i:03d}" for i in range(500)]
    orders = [(s, rng.choice(["buy", "sell"]), rng.randint(1, 1000), rng.randint(100, 100_000)) for s in symbols]
    held = [(s, rng.randint(-500, 500)) for s in symbols]
    targets = [(s, rng.uniform(-0.004, 0.004)) for s in symbols]
    batch = check_batch_loop(engine, orders, held, targets, max(1, n // 500))

    print(f"max(1, 2, 3) call floor        {floor * 1e9:8.0f} ns/call")
    print(f"RiskEngine.check_order         {order * 1e9:8.0f} ns/call  ({order / floor:.1f}x floor)")
    print(f"RiskEngine.check_batch (500)   {batch * 1e6:8.1f} us/call  ({batch / 500 * 1e9:.0f} ns/order)")


if __name__ == "__main__":
    main()
