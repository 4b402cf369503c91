"""backtest_weights end to end, side by side with vectorbt.

100 symbols x 2520 daily periods of a seeded random walk, with costs (2 bps
commission, 1 bp slippage); target weights change every 21 periods and the
portfolio is rebalanced to them at that period's close, and only then. Both
sides start from the same NumPy arrays and are timed end to end: building their
Python inputs, the run, and the total return and Sharpe ratio.

- tessarin: lists of (symbol, BarPrices) per period and (symbol, weight) per
  period, next_bar_open with a fill schedule that holds the period's close on
  rebalance days and nothing on the others (so those days do not trade). The
  share of the conversion is measured by the same call with initial_cash=0,
  which converts every argument and returns the empty result at once.
- vectorbt (when importable): Portfolio.from_orders(size_type="targetpercent",
  group_by=True, cash_sharing=True, call_seq="auto") on DataFrames, sizes NaN
  on days without a rebalance; timed warm, after a first call has compiled it.

Times are wall-clock seconds, the best of a few runs, the two sides alternating.

Usage: python bench/backtest_python_bench.py [symbols] [periods] [repetitions]
(run it with an interpreter that has both tessarin and vectorbt to compare).
"""

import sys
import time

import numpy as np

import tessarin

REBALANCE_EVERY = 21


def make_arrays(symbols, periods, seed=11):
    rng = np.random.default_rng(seed)
    close = 10_000 * np.exp(np.cumsum(rng.normal(0.0002, 0.015, (periods, symbols)), axis=0))
    close = np.maximum(np.round(close), 100).astype(np.int64)
    open_ = np.vstack([close[:1], close[:-1]])
    high = np.maximum(open_, close) + rng.integers(0, 40, (periods, symbols))
    low = np.maximum(np.minimum(open_, close) - rng.integers(0, 40, (periods, symbols)), 1)
    raw = rng.random((periods // REBALANCE_EVERY + 1, symbols))
    weights = np.repeat(0.98 * raw / raw.sum(axis=1, keepdims=True), REBALANCE_EVERY, axis=0)[:periods]
    return open_, high, low, close, weights


def tessarin_inputs(names, open_, high, low, close, weights):
    """The schedules as a user would build them from arrays: one BarPrices per
    symbol and period (map calls the class without a tuple per bar), weights on
    the rebalance periods only (the others are skipped, so their weights are
    never read), and the fill bars of the rebalance periods."""
    o, h, lo, c = open_.tolist(), high.tolist(), low.tolist(), close.tolist()
    bar = tessarin.BarPrices
    prices = [list(zip(names, map(bar, o[k], h[k], lo[k], c[k]))) for k in range(len(c))]
    rebalance = range(0, len(c), REBALANCE_EVERY)
    schedule = [[] for _ in range(len(c))]
    fills = [[] for _ in range(len(c))]
    for k in rebalance:
        schedule[k] = list(zip(names, weights[k].tolist()))
        fills[k] = list(zip(names, map(bar, c[k], c[k], c[k], c[k])))
    return schedule, prices, fills


def run_tessarin(names, arrays, cash=10_000_000_000):
    schedule, prices, fills = tessarin_inputs(names, *arrays)
    r = tessarin.backtest_weights(schedule, prices, cash, tessarin.CostModel(2.0, 1.0, 0),
                                  tessarin.FillPolicy.next_bar_open(), quantity_step=1, fill_schedule=fills)
    return r["metrics"].total_return, r["metrics"].sharpe


def convert_only(names, arrays, inputs):
    schedule, prices, fills = inputs
    start = time.perf_counter()
    tessarin.backtest_weights(schedule, prices, 0, tessarin.CostModel(2.0, 1.0, 0),
                              tessarin.FillPolicy.next_bar_open(), quantity_step=1, fill_schedule=fills)
    return time.perf_counter() - start


def run_vectorbt(vbt, pd, names, arrays, cash=100_000_000.0):
    open_, high, low, close, weights = arrays
    index = pd.date_range("2010-01-01", periods=len(close), freq="B")
    close_df = pd.DataFrame(close / 100.0, index=index, columns=names)
    size = pd.DataFrame(np.where((np.arange(len(close)) % REBALANCE_EVERY == 0)[:, None], weights, np.nan),
                        index=index, columns=names)
    pf = vbt.Portfolio.from_orders(close_df, size, size_type="targetpercent", group_by=True, cash_sharing=True,
                                   call_seq="auto", fees=0.0002, slippage=0.0001, init_cash=cash, freq="1D")
    return float(pf.total_return()), float(pf.sharpe_ratio())


def best(call, repetitions):
    times = []
    for _ in range(repetitions):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    symbols = int(sys.argv[1]) if len(sys.argv) > 1 else 100
    periods = int(sys.argv[2]) if len(sys.argv) > 2 else 2520
    repetitions = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    names = [f"S{i:03d}" for i in range(symbols)]
    arrays = make_arrays(symbols, periods)
    print(f"{symbols} symbols x {periods} periods, weights changing every {REBALANCE_EVERY} periods")

    total, sharpe = run_tessarin(names, arrays)
    t_build = best(lambda: tessarin_inputs(names, *arrays), repetitions)
    inputs = tessarin_inputs(names, *arrays)
    t_convert = min(convert_only(names, arrays, inputs) for _ in range(repetitions))
    t_end = best(lambda: run_tessarin(names, arrays), repetitions)
    print(f"tessarin  end to end {t_end * 1e3:8.1f} ms  (building inputs {t_build * 1e3:.1f} ms, "
          f"converting them {t_convert * 1e3:.1f} ms = {100 * t_convert / t_end:.0f} % of the total)  "
          f"total return {total:.4f}, sharpe {sharpe:.3f}")
    try:
        import pandas as pd
        import vectorbt as vbt
    except ImportError as missing:
        print(f"vectorbt not importable here ({missing}); tessarin's figures alone")
        return
    start = time.perf_counter()
    v_total, v_sharpe = run_vectorbt(vbt, pd, names, arrays)
    print(f"vectorbt  first call (compiles) {time.perf_counter() - start:.1f} s")
    t_tess, t_vbt = [], []
    for _ in range(repetitions):
        t_tess.append(best(lambda: run_tessarin(names, arrays), 1))
        t_vbt.append(best(lambda: run_vectorbt(vbt, pd, names, arrays), 1))
    print(f"vectorbt  end to end {min(t_vbt) * 1e3:8.1f} ms  total return {v_total:.4f}, sharpe {v_sharpe:.3f}")
    print(f"tessarin  end to end {min(t_tess) * 1e3:8.1f} ms  -> {min(t_vbt) / min(t_tess):.2f}x vectorbt's speed")


if __name__ == "__main__":
    main()
