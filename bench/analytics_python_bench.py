"""The analytics functions from Python against their peers, side by side in one
run on the same seeded data.

1. The six optimizers on 1260 daily returns x 100 assets, called with a float64
   NumPy array and a list of symbols, against PyPortfolioOpt's
   EfficientFrontier.min_volatility, EfficientFrontier.max_sharpe and
   HRPOpt.optimize on the same returns (as a DataFrame).
2. HRP on 1260 x 500 assets, both sides.
3. py_spearman on 1M pairs against scipy.stats.spearmanr.

Every figure is the best of a few calls (the two sides alternating, so both see
the same load), wall time, in milliseconds. Each side is timed from its input
to its result: tessarin converts the array and estimates the covariance inside
the call, so PyPortfolioOpt's timings include its covariance estimate and the
model's construction too.

Usage: python bench/analytics_python_bench.py [repetitions]
Needs numpy, scipy and pyportfolioopt (with pandas): benchmark-only peers, see
docs/benchmarks.md for the environment.
"""

import sys
import time
import warnings

import numpy as np

import tessarin

try:
    import pandas as pd
    from pypfopt import EfficientFrontier, HRPOpt
    from scipy import stats
except ImportError:  # pragma: no cover - optional comparison only
    sys.exit("the peers are missing: pip install numpy scipy pyportfolioopt")

SEED = 20261211


def seeded_returns(t, n, seed=SEED):
    """Daily returns of n assets over t days: one market factor with loadings
    around 1, idiosyncratic noise, and small positive drifts."""
    rng = np.random.default_rng(seed)
    market = 0.01 * rng.standard_normal((t, 1))
    loadings = rng.uniform(0.5, 1.5, n)
    drift = rng.uniform(0.0, 0.001, n)
    return market * loadings + 0.015 * rng.standard_normal((t, n)) + drift


def best_ms(call, reps):
    best = float("inf")
    for _ in range(reps):
        start = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - start)
    return best * 1e3


def best_pair(ours, theirs, reps):
    """Best times of both sides, measured alternately."""
    best_ours = best_theirs = float("inf")
    for _ in range(reps):
        best_ours = min(best_ours, best_ms(ours, 1))
        best_theirs = min(best_theirs, best_ms(theirs, 1))
    return best_ours, best_theirs


def peer_min_volatility(frame):
    ef = EfficientFrontier(frame.mean(), frame.cov())
    return ef.min_volatility()


def peer_max_sharpe(frame):
    ef = EfficientFrontier(frame.mean(), frame.cov())
    return ef.max_sharpe(risk_free_rate=0.0)


def peer_hrp(frame):
    return HRPOpt(frame).optimize()


def optimizer_rows(returns, symbols, reps):
    frame = pd.DataFrame(returns, columns=symbols)
    t = tessarin
    peers = {
        "optimize_min_variance": ("EfficientFrontier.min_volatility", lambda: peer_min_volatility(frame)),
        "optimize_max_sharpe": ("EfficientFrontier.max_sharpe", lambda: peer_max_sharpe(frame)),
        "optimize_hrp": ("HRPOpt.optimize", lambda: peer_hrp(frame)),
    }
    calls = {
        "optimize_min_variance": lambda: t.optimize_min_variance(returns, symbols),
        "optimize_max_sharpe": lambda: t.optimize_max_sharpe(returns, symbols),
        "optimize_risk_parity": lambda: t.optimize_risk_parity(returns, symbols),
        "inverse_cvar_weights": lambda: t.inverse_cvar_weights(returns, symbols),
        "inverse_cdar_weights": lambda: t.inverse_cdar_weights(returns, symbols),
        "optimize_hrp": lambda: t.optimize_hrp(returns, symbols),
    }
    rows = []
    for name, ours in calls.items():
        if name in peers:
            peer_name, theirs = peers[name]
            ours_ms, theirs_ms = best_pair(ours, theirs, reps)
            rows.append((name, ours_ms, peer_name, theirs_ms))
        else:
            rows.append((name, best_ms(ours, reps), "-", None))
    return rows


def print_rows(title, rows):
    print(f"\n{title}")
    print(f"{'tessarin':<24} {'ms':>9}   {'peer':<34} {'ms':>9} {'speed-up':>9}")
    for name, ours, peer, theirs in rows:
        if theirs is None:
            print(f"{name:<24} {ours:>9.2f}   {peer:<34} {'-':>9} {'-':>9}")
        else:
            print(f"{name:<24} {ours:>9.2f}   {peer:<34} {theirs:>9.2f} {theirs / ours:>8.1f}x")


def main():
    reps = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    warnings.simplefilter("ignore")  # PyPortfolioOpt's solver notices

    returns = seeded_returns(1260, 100)
    symbols = [f"A{i:03d}" for i in range(100)]
    print_rows("optimizers, 1260 x 100, seed %d" % SEED, optimizer_rows(returns, symbols, reps))

    wide = seeded_returns(1260, 500)
    wide_symbols = [f"A{i:03d}" for i in range(500)]
    wide_frame = pd.DataFrame(wide, columns=wide_symbols)
    ours, theirs = best_pair(lambda: tessarin.optimize_hrp(wide, wide_symbols),
                             lambda: peer_hrp(wide_frame), max(3, reps // 2))
    print_rows("HRP, 1260 x 500", [("optimize_hrp", ours, "HRPOpt.optimize", theirs)])

    rng = np.random.default_rng(SEED)
    x = rng.standard_normal(1_000_000)
    y = 0.5 * x + rng.standard_normal(1_000_000)
    ours, theirs = best_pair(lambda: tessarin.py_spearman(x, y), lambda: stats.spearmanr(x, y), reps)
    print_rows("Spearman, 1M pairs of float64 arrays",
               [("py_spearman", ours, "scipy.stats.spearmanr", theirs)])


if __name__ == "__main__":
    main()
