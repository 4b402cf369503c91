"""sweep_equal_weight on the worker pool against the same runs made one after
another with run_backtest and the equal-weight strategy.

64 parameter slots over 20 symbols x 2520 daily bars. The sequential side runs
run_backtest 64 times with a Python strategy that returns the equal weights
(the strategy call is a small part of each run); the sweep runs the same 64
backtests natively in parallel with the interpreter lock released. The
speed-up is the sequential time over the sweep's; the pool uses every core.

Usage: python bench/sweep_python_bench.py [n_params] [symbols] [bars]
"""

import os
import random
import sys
import time

import tessarin


def series(symbols, bars, seed=3):
    rng = random.Random(seed)
    price = {f"S{i:02d}": rng.randint(2_000, 20_000) for i in range(symbols)}
    out = []
    for _ in range(bars):
        for s in price:
            price[s] = max(100, round(price[s] * (1 + rng.gauss(0.0002, 0.015))))
        out.append(list(price.items()))
    return out


def equal_weight(index, prices, portfolio):
    return [(s, 1.0 / len(prices)) for s in prices]


def main():
    n_params = int(sys.argv[1]) if len(sys.argv) > 1 else 64
    symbols = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    bars = int(sys.argv[3]) if len(sys.argv) > 3 else 2520
    pairs = series(symbols, bars)
    dicts = [dict(b) for b in pairs]
    cash = 1_000_000_000
    start = time.perf_counter()
    sequential = [tessarin.run_backtest(equal_weight, dicts, cash, tessarin.CostModel.zero(), 12.0, 0.0).metrics
                  for _ in range(n_params)]
    t_seq = time.perf_counter() - start
    start = time.perf_counter()
    swept = tessarin.sweep_equal_weight(n_params, pairs, cash, 12.0, 0.0)
    t_sweep = time.perf_counter() - start
    same = all(a.sharpe == b.sharpe and a.total_return == b.total_return for a, b in zip(sequential, swept))
    print(f"{n_params} runs of {symbols} symbols x {bars} bars on {os.cpu_count()} cores")
    print(f"sequential run_backtest  {t_seq:7.2f} s")
    print(f"sweep_equal_weight       {t_sweep:7.2f} s   speed-up {t_seq / t_sweep:.2f}x   same metrics: {same}")


if __name__ == "__main__":
    main()
