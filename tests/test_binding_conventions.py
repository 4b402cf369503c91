"""Conventions every binding shares: a default shown in the signature is the
value used when the argument is omitted, and arguments are converted before
side, time in force and symbol are parsed."""

import inspect

import pytest

import tessarin

CLOSE = [float(100 + (i * 7) % 13 - i % 5) for i in range(60)]
HIGH = [c + 1.5 for c in CLOSE]
LOW = [c - 1.25 for c in CLOSE]
RETURNS = [((i * 37) % 11 - 5) / 500.0 for i in range(120)]


def _book():
    ex = tessarin.Exchange()
    for i in range(12):
        ex.submit_limit("buy", 1000 - i, 10 + i)
        ex.submit_limit("sell", 1001 + i, 10 + i)
    return ex


def _same(a, b):
    if isinstance(a, float) and a != a:
        return b != b
    if isinstance(a, (list, tuple)):
        return type(a) is type(b) and len(a) == len(b) and all(_same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict):
        return type(b) is dict and list(a) == list(b) and all(_same(a[k], b[k]) for k in a)
    if type(a).__module__ == "tessarin":
        return repr(a) == repr(b)
    return a == b


# (callable, positional arguments, the parameter left out): the call without it
# must equal the call with the default that inspect reads from the signature.
DEFAULT_CASES = [
    (tessarin.py_rsi, [CLOSE], "period"),
    (tessarin.py_macd, [CLOSE], "signal_period"),
    (tessarin.py_bbands, [CLOSE], "num_std_up"),
    (tessarin.py_stoch, [HIGH, LOW, CLOSE], "slowd_period"),
    (tessarin.py_rsi_panel, [CLOSE, 3], "period"),
    (tessarin.py_compute_metrics, [RETURNS], "periods_per_year"),
    (tessarin.py_rolling_sharpe, [RETURNS, 20], "periods_per_year"),
    (tessarin.py_quintile_spread, [RETURNS[:50], RETURNS[50:100]], "n_quantiles"),
    (tessarin.py_time_series_split, [30], "n_splits"),
    (tessarin.py_walkforward, [RETURNS], "train_pct"),
    (tessarin.py_realized_vol, [CLOSE, HIGH, LOW, CLOSE], "method"),
    (tessarin.py_garch_ewma_forecast, [RETURNS], "p"),
    (tessarin.CostModel, [], "min_commission"),
    (tessarin.RiskEngine, [], "allow_short"),
    (tessarin.RiskEngine, [], "max_drawdown_pct"),
    (lambda **kw: _book().depth(**kw), [], "levels"),
    (lambda **kw: _book().submit_limit("buy", 1005, 30, **kw), [], "tif"),
    (lambda **kw: tessarin.monte_carlo_stock_valuation_native("X", 100.0, n_paths=64, **kw), [], "seed"),
]


def _signature_of(fn, name):
    if fn.__name__ == "<lambda>":
        owner = {"levels": tessarin.Exchange.depth, "tif": tessarin.Exchange.submit_limit,
                 "seed": tessarin.monte_carlo_stock_valuation_native}[name]
        return inspect.signature(owner)
    return inspect.signature(fn)


@pytest.mark.parametrize("fn, args, name", DEFAULT_CASES,
                         ids=[f"{getattr(f, '__name__', 'call')}-{n}" for f, _, n in DEFAULT_CASES])
def test_an_omitted_argument_takes_the_default_shown_in_the_signature(fn, args, name):
    default = _signature_of(fn, name).parameters[name].default
    assert default is not inspect.Parameter.empty
    assert _same(fn(*args), fn(*args, **{name: default}))


@pytest.mark.parametrize("call, error, message", [
    # every argument is converted first ...
    (lambda: tessarin.Exchange().submit_limit("sideways", 100, "ten"), TypeError, "argument 'quantity'"),
    (lambda: tessarin.MultiExchange().submit_limit("WAYTOOLONGSYMBOL", "sideways", 1, None), TypeError,
     "argument 'quantity'"),
    # ... then symbol, side and time in force are parsed, in parameter order
    (lambda: tessarin.Exchange().submit_limit("sideways", 100, 10, tif="day"), ValueError, "Invalid side"),
    (lambda: tessarin.MultiExchange().submit_limit("WAYTOOLONGSYMBOL", "sideways", 1, 1), ValueError,
     "exceeds 8 bytes"),
    (lambda: tessarin.Exchange().submit_stop_limit("buy", 100, 101, 10, tif="day"), ValueError,
     "Invalid time_in_force"),
    # the risk check reads its positions only after the order's symbol and side
    (lambda: tessarin.RiskEngine().check_order("WAYTOOLONGSYMBOL", "buy", 1, 1, 1, 5), ValueError,
     "exceeds 8 bytes"),
    (lambda: tessarin.RiskEngine().check_order("AAPL", "buy", 1, 1, 1, 5), TypeError, "argument 'positions'"),
    # an instance of another class is refused by name
    (lambda: tessarin.Portfolio(100, 5), TypeError, "argument 'cost_model': expected CostModel, got int"),
    (lambda: tessarin.Portfolio(100, tessarin.CostModel()).rebalance_lob([], tessarin.Exchange()), TypeError,
     "argument 'exchanges': expected MultiExchange, got tessarin.Exchange"),
    # an argument whose default is computed cannot be given as None
    (lambda: tessarin.garch_ewma_forecast([0.1], mean=None), TypeError, "argument 'mean': expected str"),
])
def test_arguments_are_converted_then_parsed(call, error, message):
    with pytest.raises(error, match=message):
        call()
