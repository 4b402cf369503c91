"""The Monte Carlo stock valuation: both random sources, the summary, MonteCarloResult.

The parity source is reproduced here from numpy.random.default_rng draws with
the path formulas and the summary rules written out in Python (math.exp, the C
library's exp, like the module), so prices and summaries are compared exactly.
"""

import math
import subprocess
import sys
from decimal import ROUND_HALF_UP, Decimal

import numpy as np
import pytest

import tessarin

NATIVE = tessarin.monte_carlo_stock_valuation_native
PARITY = tessarin.monte_carlo_stock_valuation_parity
BOTH = [NATIVE, PARITY]

SIGNATURE_PARAMS = (
    '(ticker, current_price, *, version="advanced", n_paths=5000, horizon=1.0, seed=42, '
    "expected_annual_return=0.18, annual_vol=0.38, gp_growth_mean=0.16, gp_growth_sd=0.06, "
    "margin_boost_mean=0.02, margin_boost_sd=0.03, multiple_mean=22.0, multiple_sd=3.5, "
    "macro_shock_mean=..., macro_shock_sd=0.11, bear_skew_factor=0.04, hurdle_rate=0.08, bull_price=None, "
    "bear_price=None)"
)

DEFAULTS = dict(
    expected_annual_return=0.18, annual_vol=0.38, gp_growth_mean=0.16, gp_growth_sd=0.06,
    margin_boost_mean=0.02, margin_boost_sd=0.03, multiple_mean=22.0, multiple_sd=3.5,
    macro_shock_mean=-0.03, macro_shock_sd=0.11, bear_skew_factor=0.04, hurdle_rate=0.08,
)

SUMMARY_KEYS = {
    "n_paths", "horizon_years", "median_price", "mean_price", "mean_minus_median", "pct_above_hurdle",
    "pct_above_bull", "pct_below_bear", "p10", "p90", "implied_median_annual_return", "current_price",
    "hurdle_rate",
}


# ---- reference model -----------------------------------------------------------------


def round_half_away(x):
    return float(Decimal(x).quantize(Decimal(1), rounding=ROUND_HALF_UP))


def percent(share):
    return round_half_away((share * 100.0) * 10.0) / 10.0


def reference_summary(prices, n_paths, horizon, s0, hurdle_rate, bull=None, bear=None):
    bull = s0 * 1.1 if bull is None else bull
    bear = s0 * 0.81 if bear is None else bear
    n = len(prices)
    out = dict(n_paths=float(n_paths), horizon_years=horizon, current_price=s0, hurdle_rate=hurdle_rate)
    if n == 0:
        out.update(median_price=0.0, mean_price=0.0, mean_minus_median=0.0, pct_above_hurdle=0.0,
                   pct_above_bull=0.0, pct_below_bear=100.0, p10=0.0, p90=0.0,
                   implied_median_annual_return=-1.0)
        return out
    total = 0.0
    for p in prices:
        total += p
    mean = total / n
    s = sorted(prices)
    median = s[n // 2] if n % 2 else (s[n // 2 - 1] + s[n // 2]) * 0.5

    def percentile(f):
        u = (n - 1) * f
        i = math.floor(u)
        return s[i] + (u - i) * (s[i + 1] - s[i]) if i + 1 < n else s[n - 1]

    def above(level):
        return sum(1 for p in prices if p > level)

    out.update(
        median_price=median, mean_price=mean, mean_minus_median=mean - median,
        pct_above_hurdle=percent(above(s0 * (1 + hurdle_rate)) / n), pct_above_bull=percent(above(bull) / n),
        pct_below_bear=percent(1.0 - above(bear) / n), p10=percentile(0.1), p90=percentile(0.9),
        implied_median_annual_return=round_half_away(((median / s0) ** (1 / horizon) - 1) * 10000) / 10000,
    )
    return out


def reference_parity(s0, version, n_paths, horizon, seed, p):
    rng = np.random.default_rng(seed)
    if n_paths == 0:
        return []
    if version == "simple":
        mu, sigma = p["expected_annual_return"], p["annual_vol"]
        z = rng.standard_normal(n_paths)
        return [s0 * math.exp(horizon * (mu + sigma * (sigma * -0.5)) + math.sqrt(horizon) * sigma * zi) for zi in z]
    g = rng.normal(p["gp_growth_mean"], p["gp_growth_sd"], n_paths)
    m = rng.normal(p["margin_boost_mean"], p["margin_boost_sd"], n_paths)
    k = rng.normal(p["multiple_mean"], p["multiple_sd"], n_paths)
    x = rng.normal(p["macro_shock_mean"], p["macro_shock_sd"], n_paths)
    b = rng.normal(0.0, p["bear_skew_factor"], n_paths)
    prices = []
    for gi, mi, ki, xi, bi in zip(g.tolist(), m.tolist(), k.tolist(), x.tolist(), b.tolist()):
        kk = min(max(ki, 16.0), 28.0)
        prices.append(s0 * math.exp(horizon * (((0.8 * gi + 2.0 * mi) + 0.6 * (kk / 20.0 - 1.0)) + (xi - abs(bi)))))
    return prices


def summary_only(result):
    d = dict(result.summary)
    del d["ticker"], d["method"]
    return d


# ---- the parity source reproduced ------------------------------------------------------


@pytest.mark.parametrize("version", ["simple", "advanced"])
@pytest.mark.parametrize(
    "s0, n_paths, horizon, seed, overrides",
    [
        (100.0, 0, 1.0, 42, {}),
        (100.0, 1, 1.0, 42, {}),
        (187.25, 7, 0.5, 7, {}),
        (52.0, 5000, 2.5, 123, {"annual_vol": 0.55, "multiple_mean": 15.0, "multiple_sd": 8.0}),
        # from 50000 paths on the transform runs on the worker pool
        (250.0, 60001, 1.0, 2024, {"hurdle_rate": 0.12}),
    ],
)
def test_parity_prices_and_summary_equal_a_numpy_model(version, s0, n_paths, horizon, seed, overrides):
    params = {**DEFAULTS, **overrides}
    result = PARITY("XYZ", s0, version=version, n_paths=n_paths, horizon=horizon, seed=seed, **params)
    expected = reference_parity(s0, version, n_paths, horizon, seed, params)
    assert result.terminal_prices.tolist() == expected
    assert summary_only(result) == reference_summary(expected, n_paths, horizon, s0, params["hurdle_rate"])
    assert result.method == ("Simple GBM" if version == "simple" else "Advanced Multi-Driver")


def test_parity_asks_numpy_for_the_draws_in_order(monkeypatch):
    calls = []
    real = np.random.default_rng

    class Recording:
        def __init__(self, rng):
            self.rng = rng

        def standard_normal(self, *args, **kwargs):
            calls.append(("standard_normal", args, kwargs))
            return self.rng.standard_normal(*args, **kwargs)

        def normal(self, *args, **kwargs):
            calls.append(("normal", args, kwargs))
            return self.rng.normal(*args, **kwargs)

    def default_rng(*args, **kwargs):
        calls.append(("default_rng", args, kwargs))
        return Recording(real(*args, **kwargs))

    monkeypatch.setattr(np.random, "default_rng", default_rng)
    PARITY("A", 10.0, version="simple", n_paths=3, seed=5)
    PARITY("A", 10.0, n_paths=4, seed=None, gp_growth_mean=0.1, gp_growth_sd=0.2, margin_boost_mean=0.3,
           margin_boost_sd=0.4, multiple_mean=20.0, multiple_sd=2.0, macro_shock_mean=-0.5, macro_shock_sd=0.6,
           bear_skew_factor=0.7)
    PARITY("A", 10.0, n_paths=0, seed=1)
    assert calls == [
        ("default_rng", (5,), {}),
        ("standard_normal", (3,), {}),
        ("default_rng", (), {}),
        ("normal", (0.1, 0.2, 4), {}),
        ("normal", (0.3, 0.4, 4), {}),
        ("normal", (20.0, 2.0, 4), {}),
        ("normal", (-0.5, 0.6, 4), {}),
        ("normal", (0.0, 0.7, 4), {}),
        ("default_rng", (1,), {}),  # no draws for no paths
    ]


def test_parity_reads_draws_of_any_numeric_shape_and_refuses_a_wrong_count(monkeypatch):
    real = np.random.default_rng

    class Shaped:
        def __init__(self, count):
            self.count = count

        def standard_normal(self, n):
            return np.arange(self.count, dtype=np.float32).reshape(-1, 1)[::-1]  # 2-D, strided, float32

    monkeypatch.setattr(np.random, "default_rng", lambda *a: Shaped(3))
    r = PARITY("A", 1.0, version="simple", n_paths=3, annual_vol=0.0, expected_annual_return=0.0)
    assert r.terminal_prices.tolist() == [1.0, 1.0, 1.0]
    monkeypatch.setattr(np.random, "default_rng", lambda *a: Shaped(2))
    with pytest.raises(ValueError, match="expected 3 draws from numpy, got 2"):
        PARITY("A", 1.0, version="simple", n_paths=3)
    monkeypatch.setattr(np.random, "default_rng", real)


@pytest.mark.parametrize(
    "kwargs, error",
    [
        ({"seed": -1}, ValueError),  # NumPy refuses negative seeds
        ({"bear_skew_factor": -0.1}, ValueError),  # and negative scales
        ({"version": "simple", "seed": -5}, ValueError),
    ],
)
def test_numpy_exceptions_pass_through_unchanged(kwargs, error):
    with pytest.raises(error) as info:
        PARITY("A", 10.0, n_paths=10, **kwargs)
    assert "must be" not in str(info.value)  # NumPy's text, not a validation message
    with pytest.raises(error) as direct:
        rng = np.random.default_rng(kwargs.get("seed", 42))
        rng.normal(0.0, kwargs.get("bear_skew_factor", 1.0), 10)
    assert str(info.value) == str(direct.value)


def test_parity_without_numpy_raises_the_import_error(monkeypatch):
    monkeypatch.setitem(sys.modules, "numpy", None)
    with pytest.raises(ImportError):
        PARITY("A", 10.0, n_paths=10)


def test_importing_the_module_does_not_import_numpy():
    code = "import sys, tessarin; r = tessarin.py_realized_vol([1.0, 2.0], [1.0, 2.0], [1.0, 2.0], [1.0, 2.0]); " \
           "print('numpy' in sys.modules)"
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert out.stdout.strip() == "False"


# ---- the native source -------------------------------------------------------------------


def test_native_same_seed_same_prices_and_no_seed_fresh_prices():
    first = NATIVE("AAPL", 100.0)
    assert np.array_equal(first.terminal_prices, NATIVE("AAPL", 100.0).terminal_prices)
    assert np.array_equal(first.terminal_prices, NATIVE("AAPL", 100.0, seed=42).terminal_prices)
    assert not np.array_equal(first.terminal_prices, NATIVE("AAPL", 100.0, seed=43).terminal_prices)
    a, b = NATIVE("AAPL", 100.0, seed=None), NATIVE("AAPL", 100.0, seed=None)
    assert not np.array_equal(a.terminal_prices, b.terminal_prices)
    assert np.array_equal(NATIVE("A", 1.0, seed=-7).terminal_prices, NATIVE("A", 1.0, seed=-7).terminal_prices)


def test_parity_is_repeatable_and_differs_from_native():
    a, b = PARITY("AAPL", 100.0, seed=9), PARITY("AAPL", 100.0, seed=9)
    assert np.array_equal(a.terminal_prices, b.terminal_prices) and a.summary == b.summary
    assert not np.array_equal(a.terminal_prices, NATIVE("AAPL", 100.0, seed=9).terminal_prices)


def test_native_stream_is_pinned():
    # The first prices of seed 42: a change here changes every seeded result users hold.
    simple = NATIVE("A", 100.0, version="simple", n_paths=3, seed=42).terminal_prices.tolist()
    advanced = NATIVE("A", 100.0, n_paths=2, seed=42).terminal_prices.tolist()
    assert simple == pytest.approx(SIMPLE_SEED_42, rel=1e-13)
    assert advanced == pytest.approx(ADVANCED_SEED_42, rel=1e-13)


SIMPLE_SEED_42 = [114.37153657875257, 60.88006767580452, 91.59485771818832]
ADVANCED_SEED_42 = [118.33695245769358, 177.93314711711668]


def test_native_simple_model_has_the_lognormal_moments():
    mu, sigma, horizon = 0.1, 0.3, 2.0
    r = NATIVE("A", 50.0, version="simple", n_paths=400_000, horizon=horizon, seed=3,
               expected_annual_return=mu, annual_vol=sigma)
    logs = np.log(r.terminal_prices / 50.0)
    assert logs.mean() == pytest.approx(horizon * (mu - sigma**2 / 2), abs=0.003)
    assert logs.std() == pytest.approx(sigma * math.sqrt(horizon), rel=0.005)
    assert np.mean(np.abs(logs - logs.mean()) > 3 * logs.std()) == pytest.approx(0.0027, abs=0.0004)


def test_native_advanced_draws_each_driver_with_its_mean_and_sd():
    # Only one driver varies at a time, so each price reveals that driver's draw.
    base = dict(gp_growth_sd=0.0, margin_boost_sd=0.0, multiple_mean=20.0, multiple_sd=0.0, macro_shock_mean=0.0,
                macro_shock_sd=0.0, bear_skew_factor=0.0, gp_growth_mean=0.0, margin_boost_mean=0.0)
    n = 100_000
    growth = NATIVE("A", 1.0, n_paths=n, seed=1, **{**base, "gp_growth_mean": 0.5, "gp_growth_sd": 0.2})
    g = np.log(growth.terminal_prices) / 0.8
    assert g.mean() == pytest.approx(0.5, abs=0.003) and g.std() == pytest.approx(0.2, rel=0.01)
    bear = NATIVE("A", 1.0, n_paths=n, seed=1, **{**base, "bear_skew_factor": 0.1})
    b = -np.log(bear.terminal_prices)
    assert b.min() >= 0.0 and b.mean() == pytest.approx(0.1 * math.sqrt(2 / math.pi), rel=0.02)


@pytest.mark.parametrize(
    "param, driver",
    [("gp_growth_sd", "gp normal"), ("margin_boost_sd", "marg normal"), ("multiple_sd", "mult normal"),
     ("macro_shock_sd", "macro normal"), ("bear_skew_factor", "bear normal")],
)
@pytest.mark.parametrize("value, shown", [(float("nan"), "NaN"), (float("inf"), "inf"), (float("-inf"), "-inf")])
def test_native_non_finite_driver_sd_raises_naming_the_driver(param, driver, value, shown):
    with pytest.raises(ValueError) as info:
        NATIVE("A", 10.0, n_paths=5, **{param: value})
    assert str(info.value) == f"{driver}: standard deviation must be finite, got {shown}"
    # the simple model draws no drivers
    assert len(NATIVE("A", 10.0, version="simple", n_paths=5, **{param: value}).terminal_prices) == 5


def test_native_huge_path_count_is_out_of_memory_not_a_crash():
    with pytest.raises(MemoryError):
        NATIVE("A", 10.0, n_paths=2**62)


def test_non_finite_means_flow_into_the_prices():
    r = NATIVE("A", 10.0, n_paths=50, gp_growth_mean=float("nan"))
    assert np.isnan(r.terminal_prices).all() and math.isnan(r.mean_price)
    assert r.quantile(0.5) != r.quantile(0.5)


# ---- validation, models and the summary, both sources ---------------------------------


@pytest.mark.parametrize("fn", BOTH)
@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        ((0.0,), {}, "current_price must be positive and finite, got 0"),
        ((-1.5,), {}, "current_price must be positive and finite, got -1.5"),
        ((float("nan"),), {}, "current_price must be positive and finite, got NaN"),
        ((float("inf"),), {}, "current_price must be positive and finite, got inf"),
        ((0.0,), {"n_paths": -1, "horizon": 0.0}, "current_price must be positive and finite, got 0"),
        ((10.0,), {"n_paths": -1}, "n_paths must be >= 0, got -1"),
        ((10.0,), {"n_paths": -(2**63), "horizon": -1.0}, "n_paths must be >= 0, got -9223372036854775808"),
        ((10.0,), {"horizon": 0.0}, "horizon must be positive and finite, got 0"),
        ((10.0,), {"horizon": float("inf"), "annual_vol": -1.0}, "horizon must be positive and finite, got inf"),
        ((10.0,), {"annual_vol": -0.25}, "annual_vol must be non-negative and finite, got -0.25"),
        ((10.0,), {"annual_vol": float("nan")}, "annual_vol must be non-negative and finite, got NaN"),
    ],
)
def test_validation_messages_first_failure_wins(fn, args, kwargs, message):
    with pytest.raises(ValueError) as info:
        fn("A", *args, **kwargs)
    assert str(info.value) == message


@pytest.mark.parametrize("fn", BOTH)
def test_no_paths_gives_the_empty_summary(fn):
    r = fn("A", 80.0, n_paths=0, horizon=2.0, hurdle_rate=0.05)
    assert r.terminal_prices.shape == (0,) and r.terminal_prices.dtype == np.float64
    assert summary_only(r) == reference_summary([], 0, 2.0, 80.0, 0.05)
    assert r.summary["pct_below_bear"] == 100.0 and r.implied_median_annual_return == -1.0
    assert (r.quantile(0.5), r.prob_above(0.0), r.as_log_returns()) == (0.0, 0.0, [])
    assert repr(r) == 'MonteCarloResult(ticker="A", method="Advanced Multi-Driver", n_paths=0, median_price=0)'


@pytest.mark.parametrize("fn", BOTH)
@pytest.mark.parametrize("version, method", [("simple", "Simple GBM"), ("advanced", "Advanced Multi-Driver"),
                                             ("Simple", "Advanced Multi-Driver"), ("SIMPLE", "Advanced Multi-Driver"),
                                             ("simple ", "Advanced Multi-Driver"), ("", "Advanced Multi-Driver")])
def test_only_the_exact_version_simple_selects_the_simple_model(fn, version, method):
    assert fn("A", 10.0, version=version, n_paths=3).method == method


@pytest.mark.parametrize("fn", BOTH)
@pytest.mark.parametrize("mu, above", [(0.1, 1.0), (0.0, 0.0), (-0.1, 0.0)])
def test_zero_volatility_simple_model_is_deterministic(fn, mu, above):
    s0, horizon = 123.0, 1.5
    r = fn("A", s0, version="simple", n_paths=1001, horizon=horizon, expected_annual_return=mu, annual_vol=0.0)
    price = s0 * math.exp(horizon * mu)
    assert set(r.terminal_prices.tolist()) == {price}
    assert r.median_price == r.p10_price == r.p90_price == price
    assert r.mean_price == pytest.approx(price, rel=1e-13)
    assert r.prob_above(s0) == above
    # a threshold equal to the price: not above the bull price, but below the bear price
    exact = fn("A", s0, version="simple", n_paths=10, expected_annual_return=mu, annual_vol=0.0, horizon=horizon,
               bull_price=price, bear_price=price)
    assert exact.summary["pct_above_bull"] == 0.0 and exact.summary["pct_below_bear"] == 100.0


@pytest.mark.parametrize("fn", BOTH)
def test_one_path_is_every_statistic(fn):
    r = fn("A", 10.0, n_paths=1)
    (price,) = r.terminal_prices.tolist()
    assert r.median_price == r.p10_price == r.p90_price == r.mean_price == price
    assert r.summary["mean_minus_median"] == 0.0


@pytest.mark.parametrize("fn", BOTH)
def test_multiple_is_clamped_to_its_band(fn):
    fixed = dict(gp_growth_mean=0.0, gp_growth_sd=0.0, margin_boost_mean=0.0, margin_boost_sd=0.0,
                 macro_shock_mean=0.0, macro_shock_sd=0.0, bear_skew_factor=0.0, multiple_sd=0.0)
    low = fn("A", 1.0, n_paths=2, multiple_mean=3.0, **fixed).terminal_prices.tolist()
    high = fn("A", 1.0, n_paths=2, multiple_mean=300.0, **fixed).terminal_prices.tolist()
    assert low == [math.exp(0.6 * (16.0 / 20.0 - 1.0))] * 2
    assert high == [math.exp(0.6 * (28.0 / 20.0 - 1.0))] * 2


@pytest.mark.parametrize("fn", BOTH)
def test_summary_matches_its_definition_with_bull_and_bear_prices(fn):
    for bull, bear in [(None, None), (120.0, 90.0)]:
        r = fn("A", 100.0, n_paths=2000, seed=11, horizon=3.0, bull_price=bull, bear_price=bear)
        assert summary_only(r) == reference_summary(r.terminal_prices.tolist(), 2000, 3.0, 100.0, 0.08, bull, bear)
    default = fn("A", 100.0, n_paths=2000, seed=11, bull_price=None)
    explicit = fn("A", 100.0, n_paths=2000, seed=11, bull_price=100.0 * 1.1)
    other = fn("A", 100.0, n_paths=2000, seed=11, bull_price=100.0)
    assert default.summary == explicit.summary != other.summary


# ---- MonteCarloResult -------------------------------------------------------------------


@pytest.fixture(scope="module")
def result():
    return NATIVE("AAPL", 100.0, n_paths=1000, seed=5, horizon=2.0)


def test_result_attributes_and_summary(result):
    s = result.summary
    assert set(s) == SUMMARY_KEYS | {"ticker", "method"}
    assert (s["ticker"], s["method"]) == (result.ticker, result.method) == ("AAPL", "Advanced Multi-Driver")
    assert s == result.to_summary_dict() and s is not result.summary
    assert (result.mean_price, result.median_price, result.p10_price, result.p90_price,
            result.implied_median_annual_return) == (s["mean_price"], s["median_price"], s["p10"], s["p90"],
                                                     s["implied_median_annual_return"])
    assert (result.current_price, result.horizon_years) == (100.0, 2.0) == (s["current_price"], s["horizon_years"])
    assert s["n_paths"] == 1000.0 and isinstance(s["n_paths"], float)


def test_terminal_prices_are_a_new_float64_array_per_read(result):
    a, b = result.terminal_prices, result.terminal_prices
    assert a is not b and a.dtype == np.float64 and a.ndim == 1 and a.shape == (1000,)
    a[:] = 0.0
    assert np.array_equal(b, result.terminal_prices) and b.min() > 0.0


def test_quantile_is_nearest_rank_with_a_clamped_index():
    r = NATIVE("A", 100.0, n_paths=4, seed=8)
    s = sorted(r.terminal_prices.tolist())
    cases = [(0.0, s[0]), (0.5, s[1]), (0.66, s[1]), (0.67, s[2]), (1.0, s[3]), (2.0, s[3]), (-1.0, s[0]),
             (float("nan"), s[0]), (float("inf"), s[3])]
    for q, expected in cases:
        assert r.quantile(q) == expected, q
    assert r.median_price == (s[1] + s[2]) * 0.5 != r.quantile(0.5)


def test_prob_above_and_log_returns(result):
    prices = result.terminal_prices.tolist()
    for level in [0.0, 90.0, result.median_price, 1e9]:
        assert result.prob_above(level) == sum(p > level for p in prices) / len(prices)
    assert result.as_log_returns() == [math.log(p / 100.0) for p in prices]


@pytest.mark.parametrize(
    "ticker, shown",
    [("AAPL", '"AAPL"'), ('A"B', '"A\\"B"'), ("C:\\x", '"C:\\\\x"'), ("a\nb\tc", '"a\\nb\\tc"'),
     ("\x01", '"\\u{1}"'), ("Zürich", '"Zürich"'), ("", '""')],
)
def test_repr_quotes_and_escapes_the_ticker(ticker, shown):
    r = NATIVE(ticker, 100.0, version="simple", n_paths=3, annual_vol=0.0, expected_annual_return=0.0)
    assert repr(r) == f'MonteCarloResult(ticker={shown}, method="Simple GBM", n_paths=3, median_price=100)'


def test_repr_of_the_default_run():
    r = NATIVE("AAPL", 100.0)
    assert repr(r).startswith('MonteCarloResult(ticker="AAPL", method="Advanced Multi-Driver", n_paths=5000, ')
    assert repr(r).endswith(f"median_price={r.median_price!r})")


def test_result_class_cannot_be_created_or_changed(result):
    with pytest.raises(TypeError):
        tessarin.MonteCarloResult()
    with pytest.raises(AttributeError):
        result.ticker = "X"


# ---- signatures and argument conversion ---------------------------------------------------


@pytest.mark.parametrize("fn", BOTH)
def test_signatures_and_keyword_only_parameters(fn):
    assert fn.__text_signature__ == SIGNATURE_PARAMS
    with pytest.raises(TypeError):
        fn("A", 10.0, "simple")
    with pytest.raises(TypeError):
        fn("A")
    with pytest.raises(TypeError):
        fn("A", 10.0, n_paths=1.5)
    with pytest.raises(OverflowError):
        fn("A", 10.0, n_paths=2**63)
    with pytest.raises(TypeError):
        fn("A", 10.0, bull_price="high")
    with pytest.raises(TypeError):
        fn(1, 10.0)


def test_method_signatures():
    cls = tessarin.MonteCarloResult
    assert cls.quantile.__text_signature__ == "($self, q)"
    assert cls.prob_above.__text_signature__ == "($self, level)"
    assert cls.as_log_returns.__text_signature__ == "($self)"
    assert cls.to_summary_dict.__text_signature__ == "($self)"
