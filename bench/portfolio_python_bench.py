"""Cost of the portfolio functions from Python.

1. `Portfolio.rebalance_simple` over 500 symbols with every sizing constraint and
   both caps on, the same setup as the native `portfolio_bench`: microseconds per
   rebalance including the conversion of the target and price lists.
2. `py_compute_metrics` over 1M returns held in a float64 NumPy array, side by
   side with a NumPy implementation of the same fields (compounded product,
   mean, sample standard deviation, downside deviation, running-maximum
   drawdown, sorted tail mean, win/loss sums). The ratio is tessarin's time over
   NumPy's; the target is at most 1.0.

Times are the best of a few calls (the two sides alternating), CPU time of the
calling thread, in the same process.

Usage: python bench/portfolio_python_bench.py [symbols] [rebalances] [returns] [repetitions]
"""

import math
import random
import sys
import time

import numpy as np

import tessarin


def timed(call):
    start = time.thread_time()
    result = call()
    seconds = time.thread_time() - start
    del result
    return seconds


def constrained_portfolio():
    return tessarin.Portfolio(100_000_000_000, tessarin.CostModel(1.0, 2.0, 100), quantity_step=1_000,
                              min_order_value=1_000, max_order_value=50_000_000, no_trade_band_bps=1.0,
                              max_trades_per_rebalance=400, max_rebalance_notional=20_000_000_000)


def random_targets(symbols, rng):
    raw = [0.5 + rng.random() for _ in symbols]
    total = sum(raw)
    return [(s, 0.95 * w / total) for s, w in zip(symbols, raw)]


def bench_rebalance(n, rounds):
    rng = random.Random(11)
    symbols = [f"S{i}" for i in range(n)]
    targets = [random_targets(symbols, rng), random_targets(symbols, rng)]
    prices = [(s, 1_000 + rng.randrange(100_000)) for s in symbols]
    p = constrained_portfolio()
    p.rebalance_simple(targets[1], prices)
    best = math.inf
    for r in range(rounds):
        best = min(best, timed(lambda: p.rebalance_simple(targets[r % 2], prices)))
    print(f"rebalance_simple from Python, {n} symbols, all constraints: {best * 1e6:.1f} us per rebalance "
          f"(best of {rounds}), {p.last_rebalance_order_count} orders")


def numpy_metrics(r, periods_per_year=252.0, risk_free=0.0):
    n = r.size
    growth = np.prod(1.0 + r)
    total_return = growth - 1.0
    cagr = growth ** (periods_per_year / n) - 1.0 if total_return > -1.0 else -1.0
    mean = r.mean()
    std = r.std(ddof=1)
    root_p = math.sqrt(periods_per_year)
    volatility = root_p * std
    sharpe = root_p * (mean - risk_free) / std if volatility > 0 else 0.0
    shortfall = np.minimum(r - risk_free, 0.0)
    downside = np.dot(shortfall, shortfall) / n
    sortino = root_p * (mean - risk_free) / math.sqrt(downside) if downside > 0 else 0.0
    wealth = np.cumprod(1.0 + r)
    peak = np.maximum(np.maximum.accumulate(wealth), 1.0)
    max_drawdown = float(((peak - wealth) / peak).max())
    finite = r[np.isfinite(r)]
    k = min(max(math.ceil(0.05 * finite.size), 1), finite.size)
    cvar = np.sort(finite)[:k].mean()
    wins = r > 0
    losses = r < 0
    gains = r[wins].sum()
    loss_sum = r[losses].sum()
    win_count = int(wins.sum())
    loss_count = int(losses.sum())
    win_rate = win_count / n
    profit_factor = gains / abs(loss_sum) if loss_sum != 0 else (math.inf if gains > 0 else 0.0)
    payoff = (gains / win_count) / abs(loss_sum / loss_count) if loss_count and loss_sum else math.inf
    kelly = win_rate - (1 - win_rate) / payoff if math.isfinite(payoff) and payoff > 0 else 0.0
    return dict(total_return=total_return, cagr=cagr, volatility=volatility, sharpe=sharpe, sortino=sortino,
                max_drawdown=max_drawdown, calmar=cagr / max_drawdown if max_drawdown > 0 else 0.0,
                cvar_95=cvar, win_rate=win_rate, profit_factor=profit_factor, payoff_ratio=payoff, kelly=kelly)


def bench_metrics(n, reps):
    returns = np.random.default_rng(12).normal(0.0003, 0.01, n)
    ours = tessarin.py_compute_metrics(returns)
    theirs = numpy_metrics(returns)
    for key, value in theirs.items():  # same fields, same values up to rounding
        assert math.isclose(getattr(ours, key), value, rel_tol=1e-9, abs_tol=1e-12), key
    best_ours = best_theirs = math.inf
    for _ in range(reps):
        best_ours = min(best_ours, timed(lambda: tessarin.py_compute_metrics(returns)))
        best_theirs = min(best_theirs, timed(lambda: numpy_metrics(returns)))
    print(f"py_compute_metrics, {n} returns (NumPy array): {best_ours * 1e3:.2f} ms; "
          f"NumPy implementation: {best_theirs * 1e3:.2f} ms; ratio {best_ours / best_theirs:.3f} (best of {reps})")


def main():
    symbols = int(sys.argv[1]) if len(sys.argv) > 1 else 500
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    n = int(sys.argv[3]) if len(sys.argv) > 3 else 1_000_000
    reps = int(sys.argv[4]) if len(sys.argv) > 4 else 7
    bench_rebalance(symbols, rounds)
    bench_metrics(n, reps)


if __name__ == "__main__":
    main()
