"""Time-series cross-validation: expanding-window splits against scikit-learn's
TimeSeriesSplit, and walk-forward windows scored with the performance metrics."""

import math
import sys
import threading
import time

import numpy as np
import pytest
from sklearn.model_selection import TimeSeriesSplit

import tessarin
from analytics_support import run_docstring_examples

split = tessarin.py_time_series_split
walkforward = tessarin.py_walkforward


def test_signature_docstring_and_example():
    assert split.__text_signature__ == "(n_samples, n_splits=5)"
    assert split.__doc__.startswith("Expanding-window time series cross-validation splits.\n")
    assert "sklearn.model_selection.TimeSeriesSplit" in split.__doc__
    assert "(train_indices, test_indices)" in split.__doc__
    assert run_docstring_examples(split) == 0


def test_worked_examples():
    assert split(10, 3) == [
        (list(range(4)), [4, 5]),
        (list(range(6)), [6, 7]),
        (list(range(8)), [8, 9]),
    ]
    splits = split(100)
    assert len(splits) == 5
    assert len(splits[0][0]) == 20 and all(len(test) == 16 for _, test in splits)
    assert splits[-1][1][-1] == 99


@pytest.mark.parametrize("n_samples, n_splits", [(10, 1), (1, 5), (1, 2), (0, 2), (5, 5), (5, 7), (3, 2**64 - 1)])
def test_invalid_arguments_give_an_empty_list(n_samples, n_splits):
    assert split(n_samples, n_splits) == []


SIZES = [(n, k) for n in (3, 4, 5, 6, 7, 10, 11, 17, 50, 99, 100, 101, 257) for k in (2, 3, 4, 5, 7, 10, 16)
         if k < n]


@pytest.mark.parametrize("n_samples, n_splits", SIZES)
def test_matches_scikit_learn(n_samples, n_splits):
    expected = [(train.tolist(), test.tolist())
                for train, test in TimeSeriesSplit(n_splits=n_splits).split(range(n_samples))]
    assert split(n_samples, n_splits) == expected


def test_result_types():
    result = split(6, 2)
    assert type(result) is list
    assert all(type(s) is tuple and len(s) == 2 for s in result)
    assert all(type(i) is int for s in result for part in s for i in part)


@pytest.mark.parametrize("args, error", [((-1, 2), OverflowError), ((10, -2), OverflowError),
                                         ((10.0, 2), TypeError), ((), TypeError)])
def test_argument_errors(args, error):
    with pytest.raises(error):
        split(*args)


# ---- walk-forward --------------------------------------------------------------------

METRIC_FIELDS = ("total_return cagr volatility sharpe sortino max_drawdown calmar num_periods winning_periods "
                 "losing_periods cvar_95 win_rate profit_factor payoff_ratio kelly").split()
WINDOW_KEYS = ["train_start", "train_end", "test_start", "test_end", "train_metrics", "test_metrics"]


def returns(n):
    """Gains and losses of varied sizes, so every metric depends on which returns a part holds."""
    return [0.01 * math.sin(1.7 * i) + 0.001 for i in range(n)]


def bounds(windows):
    return [(w["train_start"], w["train_end"], w["test_start"], w["test_end"]) for w in windows]


def fields(metrics):
    return tuple(getattr(metrics, name) for name in METRIC_FIELDS)


HUNDRED = [(s, s + 14, s + 14, s + 20) for s in range(0, 100, 20)]


@pytest.mark.parametrize("n, kwargs, expected", [
    (100, {}, HUNDRED),
    (103, {}, HUNDRED[:4] + [(80, 96, 96, 103)]),  # the last window absorbs the remainder
    (100, {"n_windows": 2, "train_pct": 0.5}, [(0, 25, 25, 50), (50, 75, 75, 100)]),
    (10, {"train_pct": 0.5}, [(s, s + 1, s + 1, s + 2) for s in range(0, 10, 2)]),
    # Windows of 2 keep no train return at 0.4; only the last one, 3 long, is kept.
    (11, {"train_pct": 0.4}, [(8, 9, 9, 11)]),
    (100, {"train_pct": 0.0}, []),
    (100, {"train_pct": 0.01}, []),
    (100, {"train_pct": 1.0}, []),
    (100, {"train_pct": -0.1}, []),
    (100, {"train_pct": math.nan}, []),
    (100, {"train_pct": math.inf}, []),
    (9, {}, []),  # windows of one return
    (0, {}, []),
    (100, {"n_windows": 0}, []),
    (100, {"n_windows": 2**64 - 1}, []),
])
def test_walkforward_windows(n, kwargs, expected):
    assert bounds(walkforward(returns(n), **kwargs)) == expected


@pytest.mark.parametrize("n, n_windows, train_pct, periods_per_year, risk_free", [
    (100, 5, 0.7, 252.0, 0.0),
    (103, 4, 0.55, 12.0, 0.001),
    (37, 3, 0.9, 52.0, -0.002),
])
def test_walkforward_scores_each_part_as_compute_metrics(n, n_windows, train_pct, periods_per_year, risk_free):
    r = returns(n)
    windows = walkforward(r, None, n_windows, train_pct, periods_per_year, risk_free)
    assert windows
    for w in windows:
        for part, start, end in (("train_metrics", "train_start", "train_end"),
                                 ("test_metrics", "test_start", "test_end")):
            metrics = w[part]
            assert type(metrics) is tessarin.Metrics
            expected = tessarin.py_compute_metrics(r[w[start]:w[end]], periods_per_year, risk_free)
            assert fields(metrics) == fields(expected)
            assert metrics.num_periods == w[end] - w[start]


@pytest.mark.parametrize("periods_per_year", [0.0, -252.0, math.nan, math.inf])
def test_walkforward_unscorable_periods_per_year_keeps_windows_without_metrics(periods_per_year):
    windows = walkforward(returns(100), periods_per_year=periods_per_year)
    assert bounds(windows) == HUNDRED
    assert all(w["train_metrics"] is None and w["test_metrics"] is None for w in windows)


def test_walkforward_result_types_and_key_order():
    windows = walkforward(np.array(returns(100)))
    assert type(windows) is list and len(windows) == 5
    for w in windows:
        assert type(w) is dict and list(w) == WINDOW_KEYS
        assert all(type(w[key]) is int for key in WINDOW_KEYS[:4])
    # A NumPy array and a list of the same returns give the same windows.
    assert [fields(w["test_metrics"]) for w in windows] == \
        [fields(w["test_metrics"]) for w in walkforward(returns(100))]


@pytest.mark.parametrize("params, expected", [
    ([0.5, 2.0], [0.5, 2.0]),
    ((1, 2), [1.0, 2.0]),
    (np.array([3.0]), [3.0]),
    ([], []),
])
def test_walkforward_params_in_every_window(params, expected):
    windows = walkforward(returns(100), params)
    assert len(windows) == 5
    for w in windows:
        assert list(w) == WINDOW_KEYS + ["params"]
        assert type(w["params"]) is list and w["params"] is not params
        assert w["params"] == expected and all(type(v) is float for v in w["params"])
    # Each window holds its own list: changing one leaves the others alone.
    windows[0]["params"].append(9.0)
    assert windows[1]["params"] == expected


@pytest.mark.parametrize("kwargs", [{}, {"params": None}])
def test_walkforward_without_params_has_no_params_key(kwargs):
    assert all("params" not in w for w in walkforward(returns(100), **kwargs))


@pytest.mark.parametrize("args, kwargs, error", [
    ((), {}, TypeError),
    (("abc",), {}, TypeError),
    (([0.01] * 10, "ab"), {}, TypeError),
    (([0.01] * 10, [0.5, "x"]), {}, TypeError),
    (([0.01] * 10,), {"n_windows": -1}, OverflowError),
    (([0.01] * 10,), {"n_windows": 2.0}, TypeError),
    (([0.01] * 10,), {"train_pct": "0.7"}, TypeError),
    (([0.01] * 10,), {"window": 5}, TypeError),
])
def test_walkforward_argument_errors(args, kwargs, error):
    with pytest.raises(error):
        walkforward(*args, **kwargs)


def test_walkforward_refuses_a_str_as_params():
    with pytest.raises(TypeError) as info:
        walkforward([0.01] * 10, params="0.5")
    assert str(info.value) == "argument 'params': expected a sequence of floats, got str"


def test_walkforward_signature_docstring_and_example():
    assert walkforward.__text_signature__ == \
        "(returns, params=None, n_windows=5, train_pct=0.7, periods_per_year=252.0, risk_free=0.0)"
    assert walkforward.__doc__.startswith("Window-based walk-forward analysis with IS/OOS metrics per window.\n")
    assert run_docstring_examples(walkforward) == 0


def test_other_threads_progress_during_a_long_walkforward():
    r = np.random.default_rng(13).normal(0.0005, 0.01, 4_000_000)
    started = threading.Event()
    finished = threading.Event()
    result = {}

    def evaluate():
        started.set()
        result["windows"] = walkforward(r, n_windows=2)
        finished.set()

    # A switch interval far longer than the call: the main thread can only run
    # while the call has released the lock, not because it was preempted.
    previous = sys.getswitchinterval()
    sys.setswitchinterval(30.0)
    try:
        worker = threading.Thread(target=evaluate)
        worker.start()
        started.wait()
        progress = 0
        while not finished.is_set():
            progress += 1
            time.sleep(0)  # lets the worker take the lock back once it is done
        worker.join()
    finally:
        sys.setswitchinterval(previous)
    assert bounds(result["windows"]) == [(0, 1_400_000, 1_400_000, 2_000_000),
                                         (2_000_000, 3_400_000, 3_400_000, 4_000_000)]
    assert progress > 0
