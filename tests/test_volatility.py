"""Realized-volatility estimators and the fixed-parameter GARCH/EWMA forecast.

Each function is checked against a plain-Python reference written from the
estimator's definition with the same operation order, so results are compared
exactly; hand-worked cases and the documented edge cases are tables.
"""

import math
import random

import numpy as np
import pytest

import tessarin

from analytics_support import same
from bars import OHLC, make_bars

NAN = float("nan")
INF = float("inf")
LN2 = 0.6931471805599453


# ---- realized volatility: reference --------------------------------------------------


def sample_variance(x):
    mean = sum(x) / len(x)
    return sum((v - mean) * (v - mean) for v in x) / (len(x) - 1)


def root(variance):
    return math.sqrt(max(variance, 0.0))


def reference_realized_vol(o, h, l, c, method):
    n = len(o)
    if not (len(h) == len(l) == len(c) == n) or n < 2:
        return NAN
    if not all(math.isfinite(v) and v > 0 for series in (o, h, l, c) for v in series):
        return NAN
    if method == "cc":
        r = [math.log(c[i] / c[i - 1]) for i in range(1, n)]
        return 0.0 if len(r) < 2 else root(sample_variance(r))
    if method == "parkinson":
        s = 0.0
        for i in range(n):
            x = math.log(h[i] / l[i])
            s += x * x
        return root(s / (4.0 * LN2 * n))
    if method == "gk":
        s = 0.0
        for i in range(n):
            x = math.log(h[i] / l[i])
            y = math.log(c[i] / o[i])
            s += 0.5 * (x * x) - 0.3862943611198906 * (y * y)
        return root(s / n)
    if n < 3:
        return NAN
    overnight = [math.log(o[i] / c[i - 1]) for i in range(1, n)]
    body = [math.log(c[i] / o[i]) for i in range(1, n)]
    rs = 0.0
    for i in range(1, n):
        rs += math.log(h[i] / o[i]) * math.log(h[i] / c[i]) + math.log(l[i] / o[i]) * math.log(l[i] / c[i])
    m = n - 1
    k = 0.34 / (1.34 + (m + 1) / (m - 1))
    return root(sample_variance(overnight) + k * sample_variance(body) + (1 - k) * (rs / m))


def random_bars(seed, n):
    """Open, high, low and close of n synthetic bars, as lists."""
    bars = make_bars(n, seed)
    return tuple(bars[column].tolist() for column in OHLC)


METHOD_NAMES = [
    ("close_to_close", "cc"), ("close", "cc"), ("cc", "cc"), ("parkinson", "parkinson"),
    ("garman_klass", "gk"), ("garman-klass", "gk"), ("gk", "gk"),
    ("yang_zhang", "yz"), ("yang-zhang", "yz"), ("yz", "yz"),
]


@pytest.mark.parametrize("name, method", METHOD_NAMES)
@pytest.mark.parametrize("seed, n", [(1, 2), (2, 3), (3, 4), (4, 50), (5, 1000)])
def test_realized_vol_matches_the_estimator_definitions(name, method, seed, n):
    bars = random_bars(seed, n)
    assert same(tessarin.py_realized_vol(*bars, method=name), reference_realized_vol(*bars, method))


def test_realized_vol_defaults_to_close_to_close_and_reads_numpy_arrays():
    bars = random_bars(9, 300)
    expected = reference_realized_vol(*bars, "cc")
    assert tessarin.py_realized_vol(*bars) == expected
    assert tessarin.py_realized_vol(*(np.array(s) for s in bars)) == expected
    assert tessarin.py_realized_vol(*(tuple(s) for s in bars), "close_to_close") == expected


# Bars where ln(high / low) = 1 and close = open: Parkinson is sqrt(1 / (4 ln 2)), Garman-Klass sqrt(0.5).
E = math.e


@pytest.mark.parametrize(
    "bars, method, expected",
    [
        (([1.0, 1.0], [E, E], [1.0, 1.0], [1.0, 1.0]), "parkinson", math.sqrt(1 / (4 * LN2))),
        (([1.0, 1.0], [E, E], [1.0, 1.0], [1.0, 1.0]), "gk", math.sqrt(0.5)),
        # two bars: one return, so close-to-close has no variance and gives 0; Yang-Zhang needs three
        (([1.0, 2.0], [1.0, 2.0], [1.0, 2.0], [1.0, 2.0]), "cc", 0.0),
        (([1.0, 2.0], [1.0, 2.0], [1.0, 2.0], [1.0, 2.0]), "yz", NAN),
        # returns ln 2, -ln 2: sample sd of (a, -a) is a * sqrt(2)
        (([1.0] * 3, [4.0] * 3, [0.5] * 3, [1.0, 2.0, 1.0]), "cc", LN2 * math.sqrt(2)),
        # an open-to-close move large for the range (not checked against high and low):
        # negative Garman-Klass variance, so 0
        (([1.0, 1.0], [1.1, 1.1], [1.0, 1.0], [2.0, 2.0]), "gk", 0.0),
    ],
)
def test_realized_vol_worked_examples(bars, method, expected):
    result = tessarin.py_realized_vol(*bars, method=method)
    assert same(result, expected) or result == pytest.approx(expected, rel=1e-15)


@pytest.mark.parametrize("method", ["cc", "parkinson", "gk", "yz"])
def test_flat_series_gives_zero(method):
    assert tessarin.py_realized_vol([5.0] * 10, [5.0] * 10, [5.0] * 10, [5.0] * 10, method) == 0.0


def bad_series():
    """Bars made unusable one way each: (description, open, high, low, close)."""
    o, h, l, c = random_bars(3, 6)
    cases = [("lengths differ", o, h, l, c[:-1]), ("one bar", o[:1], h[:1], l[:1], c[:1]), ("no bars", [], [], [], [])]
    for label, value in [("zero", 0.0), ("negative", -1.0), ("nan", NAN), ("inf", INF)]:
        for which in range(4):
            series = [list(s) for s in (o, h, l, c)]
            series[which][which + 1] = value
            cases.append((f"{label} in series {which}", *series))
    return cases


@pytest.mark.parametrize("method", ["cc", "parkinson", "gk", "yz"])
@pytest.mark.parametrize("label, o, h, l, c", bad_series())
def test_unusable_bars_give_nan_for_every_method(method, label, o, h, l, c):
    # Parkinson reads only high and low, yet a bad open or close still gives NaN.
    assert math.isnan(tessarin.py_realized_vol(o, h, l, c, method)), label


@pytest.mark.parametrize("name", ["Parkinson", "GK", "CLOSE", "yang zhang", "", " cc", "garman_klass "])
def test_unknown_method_names_raise_with_the_name_unchanged(name):
    with pytest.raises(ValueError) as info:
        tessarin.py_realized_vol([1.0, 2.0], [1.0, 2.0], [1.0, 2.0], [1.0, 2.0], name)
    assert str(info.value) == f"unknown realized_vol method: {name}"


def test_method_is_checked_before_the_bars_are_read():
    with pytest.raises(ValueError, match="unknown realized_vol method: nope"):
        tessarin.py_realized_vol("not", "a", "series", "!", method="nope")
    assert math.isnan(tessarin.py_realized_vol([1.0, 2.0], [1.0], [1.0, 2.0], [1.0, 2.0], "gk"))


def test_realized_vol_signature_and_argument_errors():
    assert tessarin.py_realized_vol.__text_signature__ == '(open, high, low, close, method="close_to_close")'
    assert tessarin.py_realized_vol.__doc__.startswith("Realized volatility of OHLC bars")
    with pytest.raises(TypeError):
        tessarin.py_realized_vol([1.0], [1.0], [1.0])
    with pytest.raises(TypeError):
        tessarin.py_realized_vol([1.0], [1.0], [1.0], [1.0], method=1)
    with pytest.raises(TypeError):
        tessarin.py_realized_vol([1.0, "x"], [1.0, 2.0], [1.0, 2.0], [1.0, 2.0])


# ---- GARCH/EWMA: reference -----------------------------------------------------------


def decaying(count, total, decay):
    raw, power = [], 1.0
    for _ in range(count):
        raw.append(power)
        power *= decay
    s = max(sum(raw), 1e-12)
    return [total * w / s for w in raw]


def reference_garch(returns, p=1, q=1, mean="zero"):
    n = len(returns)
    if n < 2:
        return 0.0
    try:
        var = sample_variance(returns)
    except OverflowError:
        var = INF
    fallback = math.sqrt(max(var, 0.0)) if math.isfinite(var) else 0.0
    if not all(math.isfinite(r) for r in returns):
        return fallback
    lags_p = min(n, 1 if p == 0 else min(p, 8))
    lags_q = min(n, 1 if q == 0 else min(q, 8))
    mu = sum(returns) / n if mean.lower() in ("constant", "mean") else 0.0
    e = [r - mu for r in returns]
    sq = [x * x for x in e]
    v = sample_variance(e)
    v = max(v, 1e-12) if math.isfinite(v) else 1e-12
    alpha = decaying(lags_p, 0.08, 0.8)
    beta = decaying(lags_q, 0.9, 0.85)
    omega = max(1.0 - sum(alpha) - sum(beta), 1e-6) * v
    s2 = [v] * (n + 1)
    for t in range(1, n + 1):
        s = omega
        for k in range(min(lags_p, t)):
            s += alpha[k] * sq[t - 1 - k]
        for k in range(min(lags_q, t)):
            s += beta[k] * s2[t - 1 - k]
        s2[t] = max(s, 1e-12)
    f = omega
    for k in range(lags_p):
        f += alpha[k] * sq[n - 1 - k]
    for k in range(lags_q):
        f += beta[k] * s2[n - k]
    result = math.sqrt(max(f, 1e-12))
    return result if math.isfinite(result) else fallback


def random_returns(seed, n):
    rng = random.Random(seed)
    return [rng.gauss(0.0005, 0.015) for _ in range(n)]


GARCH_FUNCTIONS = [tessarin.garch_ewma_forecast, tessarin.py_garch_ewma_forecast]


@pytest.mark.parametrize("fn", GARCH_FUNCTIONS)
@pytest.mark.parametrize("p, q", [(0, 0), (1, 1), (2, 3), (8, 8), (20, 1), (1, 20)])
@pytest.mark.parametrize("mean", ["zero", "constant", "MEAN", "Constant", "", "garbage"])
@pytest.mark.parametrize("seed, n", [(1, 2), (2, 3), (3, 250)])
def test_garch_matches_the_recursion(fn, p, q, mean, seed, n):
    returns = random_returns(seed, n)
    assert fn(returns, p, q, mean) == reference_garch(returns, p, q, mean)


def test_garch_one_one_is_the_textbook_recursion():
    r = [0.01, -0.02, 0.015, 0.03, -0.01]
    v = sample_variance(r)
    omega = (1.0 - 0.08 - 0.9) * v
    s2 = v
    for t in range(1, len(r) + 1):
        s2 = max(omega + 0.08 * r[t - 1] ** 2 + 0.9 * s2, 1e-12)
    expected = math.sqrt(omega + 0.08 * r[-1] ** 2 + 0.9 * s2)
    assert tessarin.garch_ewma_forecast(r) == pytest.approx(expected, rel=1e-14)


@pytest.mark.parametrize(
    "returns, kwargs, expected",
    [
        ([], {}, 0.0),
        ([0.05], {}, 0.0),
        ([0.01, NAN, 0.02], {}, 0.0),
        ([0.01, INF, 0.02], {}, 0.0),
        ([0.0] * 20, {}, 1e-6),
        ([0.01] * 20, {"mean": "constant"}, 1e-6),
        # squares overflow: the forecast is infinite and the fallback's variance too
        ([1e200, -1e200, 1e200], {}, 0.0),
    ],
)
def test_garch_edge_cases(returns, kwargs, expected):
    for fn in GARCH_FUNCTIONS:
        assert fn(returns, **kwargs) == expected


def test_garch_lag_counts_are_bounded():
    r = random_returns(7, 100)
    f = tessarin.garch_ewma_forecast
    assert f(r, 0, 0) == f(r, 1, 1)
    assert f(r, 20, 30) == f(r, 8, 8) != f(r, 7, 8)
    short = [0.01, -0.02, 0.03]
    assert f(short, 5, 1) == f(short, 3, 1) == reference_garch(short, 3, 1)
    assert sum(decaying(3, 0.08, 0.8)) == pytest.approx(0.08, rel=1e-15)


def test_garch_mean_model_default_and_case():
    r = [0.02, 0.03, 0.025, 0.04, 0.01]
    f = tessarin.garch_ewma_forecast
    assert f(r) == f(r, mean="zero") == f(r, mean="anything") != f(r, mean="constant")
    assert f(r, mean="CONSTANT") == f(r, mean="constant") == f(r, mean="Mean")


def test_garch_signatures_and_argument_errors():
    assert tessarin.garch_ewma_forecast.__text_signature__ == "(returns, p=1, q=1, mean=...)"
    assert tessarin.py_garch_ewma_forecast.__text_signature__ == "(returns, p=1, q=1, mean=...)"
    assert tessarin.py_garch_ewma_forecast.__name__ == "py_garch_ewma_forecast"
    with pytest.raises(OverflowError):
        tessarin.garch_ewma_forecast([0.1, 0.2], p=-1)
    with pytest.raises(TypeError):
        tessarin.garch_ewma_forecast([0.1, 0.2], mean=None)
    with pytest.raises(TypeError):
        tessarin.garch_ewma_forecast("0.1")
    assert tessarin.garch_ewma_forecast(np.array(random_returns(4, 30))) == reference_garch(random_returns(4, 30))
