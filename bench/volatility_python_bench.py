"""Volatility and Monte Carlo valuation from Python, side by side with NumPy
(and arch, when a benchmark environment has it).

    OPENBLAS_NUM_THREADS=1 python bench/volatility_python_bench.py [repeats]
    python bench/volatility_python_bench.py --arch-only N REPEATS   # run by the above

Figures: best wall time of `repeats` calls (default 5), in milliseconds.
OPENBLAS_NUM_THREADS=1 keeps NumPy's idle BLAS threads from spinning on the
cores the module's worker pool uses (nothing here calls BLAS).
  1. the native advanced model, 1M paths with its summary, against a NumPy
     implementation of the same formulas and summary drawing with default_rng;
  2. the parity source at 1M paths against NumPy's five normal draws alone;
  3. py_realized_vol Yang-Zhang on 1M bars given as NumPy arrays, against a
     NumPy implementation of the estimator;
  4. garch_ewma_forecast on 100k returns against arch's fixed-parameter
     GARCH(1,1) one-step forecast. arch is never a dependency of the module or
     its tests: it is looked for in build/bench-venv (python -m venv
     build/bench-venv && build/bench-venv/bin/pip install numpy arch), or in
     this interpreter.
"""

import json
import math
import os
import pathlib
import subprocess
import sys
import time

import numpy as np

ROOT = pathlib.Path(__file__).resolve().parents[1]
PATHS = 1_000_000
BARS = 1_000_000
RETURNS = 100_000
SEED = 2024
DRIVERS = dict(gp_growth_mean=0.16, gp_growth_sd=0.06, margin_boost_mean=0.02, margin_boost_sd=0.03,
               multiple_mean=22.0, multiple_sd=3.5, macro_shock_mean=-0.03, macro_shock_sd=0.11,
               bear_skew_factor=0.04)


def best_ms(fn, repeats):
    best = math.inf
    for _ in range(repeats):
        start = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - start)
    return best * 1e3


# ---- NumPy references ------------------------------------------------------------------


def numpy_draws(seed, n, p=DRIVERS):
    rng = np.random.default_rng(seed)
    return (rng.normal(p["gp_growth_mean"], p["gp_growth_sd"], n),
            rng.normal(p["margin_boost_mean"], p["margin_boost_sd"], n),
            rng.normal(p["multiple_mean"], p["multiple_sd"], n),
            rng.normal(p["macro_shock_mean"], p["macro_shock_sd"], n),
            rng.normal(0.0, p["bear_skew_factor"], n))


def numpy_advanced(s0, n, seed, horizon=1.0, hurdle_rate=0.08):
    g, m, k, x, b = numpy_draws(seed, n)
    k = np.clip(k, 16.0, 28.0)
    prices = s0 * np.exp(horizon * (((0.8 * g + 2.0 * m) + 0.6 * (k / 20.0 - 1.0)) + (x - np.abs(b))))
    s = np.sort(prices)
    median = (s[n // 2 - 1] + s[n // 2]) * 0.5 if n % 2 == 0 else s[n // 2]
    p10, p90 = np.percentile(s, [10, 90])
    summary = dict(
        mean_price=prices.mean(), median_price=median, p10=p10, p90=p90,
        pct_above_hurdle=np.round(np.mean(prices > s0 * (1 + hurdle_rate)) * 1000) / 10,
        pct_above_bull=np.round(np.mean(prices > s0 * 1.1) * 1000) / 10,
        pct_below_bear=np.round((1 - np.mean(prices > s0 * 0.81)) * 1000) / 10,
        implied_median_annual_return=np.round(((median / s0) ** (1 / horizon) - 1) * 10000) / 10000,
    )
    return prices, summary


def numpy_yang_zhang(o, h, l, c):
    lo, lh, ll, lc = np.log(o[1:]), np.log(h[1:]), np.log(l[1:]), np.log(c[1:])
    overnight = lo - np.log(c[:-1])
    body = lc - lo
    rs = (lh - lo) * (lh - lc) + (ll - lo) * (ll - lc)
    n = len(body)
    k = 0.34 / (1.34 + (n + 1) / (n - 1))
    return math.sqrt(max(overnight.var(ddof=1) + k * body.var(ddof=1) + (1 - k) * rs.mean(), 0.0))


def make_returns(n, seed=SEED):
    return np.random.default_rng(seed).normal(0.0003, 0.012, n)


# ---- arch, in its own environment --------------------------------------------------------


def arch_only(n, repeats):
    """Times arch's one-step forecast of GARCH(1,1) with the module's fixed
    coefficients (omega = 0.02 x sample variance, alpha 0.08, beta 0.9)."""
    from arch import arch_model

    returns = make_returns(n)
    omega = 0.02 * returns.var(ddof=1)

    def forecast():
        fixed = arch_model(returns, mean="Zero", vol="GARCH", p=1, q=1, rescale=False).fix([omega, 0.08, 0.9])
        return math.sqrt(fixed.forecast(horizon=1, reindex=False).variance.values[-1, 0])

    import arch

    print(json.dumps({"ms": best_ms(forecast, repeats), "value": forecast(), "version": arch.__version__}))


def time_arch(repeats):
    candidates = [ROOT / "build" / "bench-venv" / "bin" / "python", pathlib.Path(sys.executable)]
    for python in candidates:
        if not python.exists():
            continue
        run = subprocess.run([str(python), __file__, "--arch-only", str(RETURNS), str(repeats)],
                             capture_output=True, text=True)
        if run.returncode == 0:
            return json.loads(run.stdout.strip().splitlines()[-1])
    return None


# ---- the run -----------------------------------------------------------------------------------


def main(repeats):
    import tessarin

    sys.path.insert(0, str(ROOT / "testing"))
    from bars import OHLC, make_bars  # the bars of the tests, testing/bars.py

    print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores; best of {repeats}, milliseconds")

    s0 = 100.0
    native = best_ms(lambda: tessarin.monte_carlo_stock_valuation_native("B", s0, n_paths=PATHS, seed=SEED), repeats)
    reference = best_ms(lambda: numpy_advanced(s0, PATHS, SEED), repeats)
    print(f"advanced model, {PATHS} paths + summary: native {native:.1f}, NumPy {reference:.1f} "
          f"(native / NumPy {native / reference:.2f})")

    parity = best_ms(lambda: tessarin.monte_carlo_stock_valuation_parity("B", s0, n_paths=PATHS, seed=SEED), repeats)
    draws = best_ms(lambda: numpy_draws(SEED, PATHS), repeats)
    prices, summary = numpy_advanced(s0, PATHS, SEED)
    check = tessarin.monte_carlo_stock_valuation_parity("B", s0, n_paths=PATHS, seed=SEED)
    # NumPy's vectorized exp may round differently from the C library's in the last bit.
    gap = float(np.max(np.abs(check.terminal_prices / prices - 1.0)))
    print(f"parity, {PATHS} paths + summary: {parity:.1f}; NumPy's five draws alone {draws:.1f} "
          f"(parity / draws {parity / draws:.2f}); largest relative gap to the NumPy model's prices {gap:.1e}")

    bars = [make_bars(BARS)[column] for column in OHLC]
    yz = best_ms(lambda: tessarin.py_realized_vol(*bars, method="yz"), repeats)
    yz_numpy = best_ms(lambda: numpy_yang_zhang(*bars), repeats)
    a, b = tessarin.py_realized_vol(*bars, method="yz"), numpy_yang_zhang(*bars)
    print(f"Yang-Zhang, {BARS} bars: py_realized_vol {yz:.1f}, NumPy {yz_numpy:.1f} "
          f"(tessarin / NumPy {yz / yz_numpy:.2f}); values {a:.12g} / {b:.12g}")

    returns = make_returns(RETURNS)
    garch = best_ms(lambda: tessarin.garch_ewma_forecast(returns), repeats)
    theirs = time_arch(repeats)
    if theirs is None:
        print(f"GARCH(1,1), {RETURNS} returns: garch_ewma_forecast {garch:.2f}; arch not available")
    else:
        print(f"GARCH(1,1), {RETURNS} returns: garch_ewma_forecast {garch:.2f}, arch {theirs['version']} "
              f"{theirs['ms']:.2f} (tessarin / arch {garch / theirs['ms']:.3f}); forecasts "
              f"{tessarin.garch_ewma_forecast(returns):.10f} / {theirs['value']:.10f}")


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--arch-only":
        arch_only(int(sys.argv[2]), int(sys.argv[3]))
    else:
        main(int(sys.argv[1]) if len(sys.argv) > 1 else 5)
