"""Performance metrics, drawdown episodes and the rolling series."""

import math

import numpy as np
import pytest

import tessarin

INF = math.inf
NAN = math.nan


def fields(m):
    return {k: getattr(m, k) for k in [
        "total_return", "cagr", "volatility", "sharpe", "sortino", "max_drawdown", "calmar", "num_periods",
        "winning_periods", "losing_periods", "cvar_95", "win_rate", "profit_factor", "payoff_ratio", "kelly"]}


def test_worked_example():
    m = tessarin.py_compute_metrics([0.01, -0.005, 0.02], 252.0, 0.0)
    assert (m.num_periods, m.winning_periods, m.losing_periods) == (3, 2, 1)
    assert m.win_rate == 2 / 3
    assert m.cvar_95 == -0.005
    assert m.profit_factor == 6.0
    assert m.sharpe == pytest.approx(10.5131, abs=1e-4)
    assert m.volatility == pytest.approx(math.sqrt(252) * 0.0125831, rel=1e-5)
    assert m.total_return == pytest.approx(1.01 * 0.995 * 1.02 - 1, abs=1e-15)
    assert m.max_drawdown == pytest.approx(0.005)
    assert m.payoff_ratio == pytest.approx(0.015 / 0.005)
    assert m.kelly == pytest.approx(2 / 3 - (1 / 3) / 3)


@pytest.mark.parametrize("returns, periods", [([], 252.0), ([0.1], 0.0), ([0.1], -1.0), ([0.1], NAN), ([0.1], INF)])
def test_no_result(returns, periods):
    assert tessarin.py_compute_metrics(returns, periods) is None


# (returns, expected subset of fields)
CASES = [
    pytest.param([0.05], {"volatility": 0.0, "sharpe": 0.0, "sortino": 0.0, "max_drawdown": 0.0}, id="single"),
    pytest.param([0.01, 0.02, 0.03], {"losing_periods": 0, "profit_factor": INF, "payoff_ratio": INF,
                                      "kelly": 0.0, "sortino": 0.0}, id="all-positive"),
    pytest.param([0.0, 0.0, 0.0], {"total_return": 0.0, "volatility": 0.0, "sharpe": 0.0, "sortino": 0.0,
                                   "max_drawdown": 0.0, "calmar": 0.0, "profit_factor": 0.0,
                                   "payoff_ratio": 0.0, "kelly": 0.0, "win_rate": 0.0, "cvar_95": 0.0,
                                   "winning_periods": 0, "losing_periods": 0}, id="all-zero"),
    pytest.param([-1.0], {"total_return": -1.0, "cagr": -1.0, "max_drawdown": 1.0}, id="total-loss"),
    pytest.param([-0.1, 0.5], {"max_drawdown": pytest.approx(0.1)}, id="first-period-loss-is-a-drawdown"),
    pytest.param([NAN, 0.01, -0.02], {"cvar_95": -0.02, "num_periods": 3}, id="cvar-ignores-nan"),
    pytest.param([NAN], {"cvar_95": 0.0, "cagr": 0.0}, id="nothing-finite"),
]


@pytest.mark.parametrize("returns, expected", CASES)
def test_edge_cases(returns, expected):
    m = fields(tessarin.py_compute_metrics(returns))
    assert {k: m[k] for k in expected} == expected


def test_cvar_averages_the_worst_five_percent():
    r = [i / 1000 for i in range(-20, 20)]  # 40 returns: ceil(2.0) = 2 worst
    assert tessarin.py_compute_metrics(r).cvar_95 == (-0.02 + -0.019) / 2
    r = list(range(41))  # ceil(2.05) = 3
    assert tessarin.py_compute_metrics([x / 100 for x in reversed(r)]).cvar_95 == (0.0 + 0.01 + 0.02) / 3


def test_cagr_and_calmar_use_the_periods_per_year():
    m = tessarin.py_compute_metrics([0.01] * 6 + [-0.02] * 6, 12.0)
    assert m.cagr == pytest.approx(m.total_return)  # exactly one year
    assert m.calmar == pytest.approx(m.cagr / m.max_drawdown)


def test_risk_free_rate_is_per_period():
    r = [0.01, -0.005, 0.02, 0.0]
    m = tessarin.py_compute_metrics(r, 252.0, 0.001)
    mean = sum(r) / 4
    assert m.sharpe == pytest.approx(math.sqrt(252) * (mean - 0.001) / np.std(r, ddof=1))
    downside = sum(min(x - 0.001, 0) ** 2 for x in r) / 4
    assert m.sortino == pytest.approx(math.sqrt(252) * (mean - 0.001) / math.sqrt(downside))


def test_numpy_input_is_read_in_place_with_the_same_result():
    rng = np.random.default_rng(7)
    r = rng.normal(0.0005, 0.01, 10_000)
    assert fields(tessarin.py_compute_metrics(r)) == fields(tessarin.py_compute_metrics(r.tolist()))
    strided = r[::2]
    assert fields(tessarin.py_compute_metrics(strided)) == fields(tessarin.py_compute_metrics(strided.tolist()))


def test_series_arguments_are_checked():
    with pytest.raises(TypeError, match="returns"):
        tessarin.py_compute_metrics("abc")
    with pytest.raises(TypeError, match="returns"):
        tessarin.py_compute_metrics([1.0, "x"])
    with pytest.raises(OverflowError):
        tessarin.py_rolling_sharpe([1.0, 2.0], -1)


# ---- drawdown episodes --------------------------------------------------------------

def event(pct, underwater, peak, trough, recovery):
    return {"drawdown_pct": pct, "underwater_periods": underwater, "underwater_days": underwater,
            "peak_index": peak, "peak_date": peak, "trough_index": trough, "trough_date": trough,
            "recovery_index": recovery, "recovery_date": recovery}


@pytest.mark.parametrize("equity, events", [
    ([100, 90, 80, 95, 100, 110], [event(0.2, 3, 0, 2, 4)]),
    ([100, 90], [event(0.1, 1, 0, 1, None)]),
    ([0, -5, 3], []),
    ([0, -5, 3, 2], [event(1 / 3, 1, 2, 3, None)]),
    ([], []),
    ([100], []),
    ([100, 100, 90, 90, 100], [event(0.1, 2, 1, 2, 4)]),
    ([100, 50, 120, 60, 130, 100], [event(0.5, 1, 0, 1, 2), event(0.5, 1, 2, 3, 4), event(30 / 130, 1, 4, 5, None)]),
    ([NAN, 100, 50], []),
])
def test_drawdown_series(equity, events):
    assert tessarin.py_drawdown_series(equity) == events


def test_drawdown_dict_key_order():
    keys = list(tessarin.py_drawdown_series([2, 1])[0])
    assert keys == ["drawdown_pct", "underwater_periods", "underwater_days", "peak_index", "peak_date",
                    "trough_index", "trough_date", "recovery_index", "recovery_date"]


# ---- rolling series -----------------------------------------------------------------

def same(a, b):
    return len(a) == len(b) and all((math.isnan(x) and math.isnan(y)) or x == pytest.approx(y) for x, y in zip(a, b))


@pytest.mark.parametrize("equity, window, expected", [
    ([100, 50, 100], 2, [NAN, 0.5, 0.0]),
    ([100, 50, 100], 1, [0.0, 0.0, 0.0]),
    ([100, 50, 100], 0, [NAN, NAN, NAN]),
    ([100, 50, 100], 4, [NAN, NAN, NAN]),
    ([100, 80, 90, 60], 3, [NAN, NAN, 0.2, 1 / 3]),
    ([NAN, 100, 50], 3, [NAN, NAN, 0.5]),
    ([-10, -20, 5], 3, [NAN, NAN, 0.0]),
])
def test_rolling_max_drawdown(equity, window, expected):
    assert same(tessarin.py_rolling_max_drawdown(equity, window), expected)


def reference_window(r, P):
    mean = sum(r) / len(r)
    var = sum((x - mean) ** 2 for x in r) / (len(r) - 1)
    return (math.sqrt(P) * mean / math.sqrt(var) if var > 0 else 0.0), math.sqrt(P) * math.sqrt(var)


@pytest.mark.parametrize("window, periods", [(3, 252), (2, 12), (5, 1)])
def test_rolling_sharpe_and_volatility_match_a_reference(window, periods):
    r = [0.01, -0.02, 0.015, 0.003, -0.007, 0.02]
    sharpe = tessarin.py_rolling_sharpe(r, window, periods)
    vol = tessarin.py_rolling_volatility(r, window, periods)
    for i in range(len(r)):
        if i < window - 1:
            assert math.isnan(sharpe[i]) and math.isnan(vol[i])
        else:
            s, v = reference_window(r[i - window + 1:i + 1], periods)
            assert (sharpe[i], vol[i]) == (pytest.approx(s), pytest.approx(v))


@pytest.mark.parametrize("fn", [tessarin.py_rolling_sharpe, tessarin.py_rolling_volatility])
@pytest.mark.parametrize("window", [0, 1, 6])
def test_rolling_windows_out_of_range_are_all_nan(fn, window):
    out = fn([0.01, 0.02, 0.03, 0.04, 0.05], window)
    assert len(out) == 5 and all(math.isnan(x) for x in out)


def test_constant_window_gives_zero():
    assert tessarin.py_rolling_sharpe([0.01] * 4, 3)[2:] == [0.0, 0.0]
    assert tessarin.py_rolling_volatility([0.01] * 4, 3)[2:] == [0.0, 0.0]
    assert tessarin.py_rolling_sharpe([0.01, 0.02, 0.03, 0.04, 0.05], 3)[:2] == pytest.approx([NAN, NAN], nan_ok=True)
