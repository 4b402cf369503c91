"""The weight-schedule backtest, its tear sheet and attribution, the strategy
backtest and the sweep: worked cases, every argument check, and seeded runs
against the plain reference in backtest_model.py."""

import inspect
import math
import random
import sys
import threading
import time

import pytest

import backtest_model as model
import tessarin
from analytics_support import MutatingNumber
from tessarin import BarPrices, CostModel, FillPolicy

NAN = float("nan")
CLOSE, OPEN, TYPICAL = FillPolicy.signal_bar_close(), FillPolicy.next_bar_open(), FillPolicy.next_bar_typical()


def bar(close, open_=None, high=None, low=None):
    open_ = close if open_ is None else open_
    high = max(open_, close) if high is None else high
    low = min(open_, close) if low is None else low
    return BarPrices(open_, high, low, close)


def closes(*rows):
    """Bars from closes: closes({"X": 10000}, {"X": 11000})."""
    return [[(s, bar(c)) for s, c in row.items()] for row in rows]


def run(weights, prices, cash=1_000_000, policy=CLOSE, cost=None, **kw):
    return tessarin.backtest_weights(weights, prices, cash, cost or CostModel.zero(), policy, **kw)


def plain(result):
    """A backtest result dict that compares with ==: NaN as a string, Metrics as a tuple."""
    def value(v):
        if isinstance(v, float) and math.isnan(v):
            return "NaN"
        if isinstance(v, (list, tuple)):
            return type(v)(value(x) for x in v)
        if isinstance(v, tessarin.Metrics):
            return metrics_tuple(v)
        return v
    return {k: value(v) for k, v in result.items()}


# ---- the weight-schedule backtest: worked cases ----------------------------------------

RESULT_KEYS = ["returns", "equity_curve", "final_cash", "metrics", "skipped_rebalances", "holdings",
               "symbol_returns", "stop_events"]


def test_two_periods_signal_bar_close():
    r = run([[("X", 1.0)], [("X", 1.0)]], closes({"X": 10000}, {"X": 11000}))
    assert list(r) == RESULT_KEYS
    assert r["returns"] == [0.0, 0.1]
    assert r["equity_curve"] == [1_000_000, 1_000_000, 1_100_000]
    assert r["final_cash"] == 0
    assert [[s for s, _ in row] for row in r["symbol_returns"]] == [["X"], ["X"]]
    assert math.isnan(r["symbol_returns"][0][0][1]) and r["symbol_returns"][1] == [("X", 0.1)]
    assert r["holdings"] == [[("X", 1.0)], [("X", 1.0)]]
    assert r["skipped_rebalances"] == [] and r["stop_events"] == []
    assert r["metrics"].num_periods == 2 and r["metrics"].total_return == pytest.approx(0.1)


@pytest.mark.parametrize("policy", [OPEN, TYPICAL])
def test_next_bar_policies_skip_the_last_rebalance(policy):
    r = run([[("X", 1.0)], [("X", 1.0)]], closes({"X": 10000}, {"X": 11000}), policy=policy)
    assert r["skipped_rebalances"] == [1]
    # Period 0 fills at the second bar's price (11000), so 90 shares are held at its close.
    assert r["equity_curve"] == [1_000_000, 1_000_000 - 90 * 11000 + 90 * 10000, 1_000_000]


@pytest.mark.parametrize(
    "policy, price",
    [(CLOSE, 10000), (OPEN, 9000), (TYPICAL, (12002 + 8000 + 10000) // 3)],
)
def test_each_policy_fills_at_its_price(policy, price):
    prices = [[("X", BarPrices(9500, 10500, 9000, 10000))], [("X", BarPrices(9000, 12002, 8000, 10000))]]
    r = run([[("X", 0.5)], []], prices, policy=policy)
    shares = 500_000 // price
    assert r["equity_curve"][1] == 1_000_000 - shares * price + shares * 10000


def test_fill_schedule_replaces_the_next_bar_and_empty_entries_skip():
    prices = closes({"X": 10000}, {"X": 10000}, {"X": 10000})
    fills = [[("X", bar(5000))], [], [("X", bar(20000))]]
    r = run([[("X", 0.5)], [("X", 0.1)], [("X", 0.5)]], prices, policy=OPEN, fill_schedule=fills)
    assert r["skipped_rebalances"] == [1]
    # 100 shares bought at 5000 are worth 1_000_000 at the close of 10000.
    assert r["equity_curve"][1] == 1_500_000
    assert r["equity_curve"][2] == 1_500_000  # period 1 skipped: no sale toward 0.1


def test_empty_next_bar_without_fill_schedule_rebalances_with_no_prices():
    r = run([[("X", 1.0)], [], []], [[("X", bar(100))], [], [("X", bar(100))]], policy=OPEN)
    assert r["skipped_rebalances"] == [2]
    assert r["equity_curve"] == [1_000_000] * 4 and r["final_cash"] == 1_000_000


def test_empty_schedule_gives_no_metrics():
    r = run([], [], cash=5_000)
    assert r["metrics"] is None and r["equity_curve"] == [5_000] and r["final_cash"] == 5_000
    assert r["returns"] == [] and r["holdings"] == [] and r["symbol_returns"] == []


@pytest.mark.parametrize(
    "weights, prices, cash",
    [
        pytest.param([[("X", 1.0)]], [[("X", BarPrices(-1, 10, 5, 8))]], 1000, id="negative-open"),
        pytest.param([[("X", 1.0)]], [[("X", BarPrices(8, 10, 5, -8))]], 1000, id="negative-close"),
        pytest.param([[("X", 1.0)]], [[("X", BarPrices(8, 4, 5, 8))]], 1000, id="high-below-low"),
        pytest.param([[("X", NAN)]], [[("X", bar(10))]], 1000, id="nan-weight"),
        pytest.param([[("X", math.inf)]], [[("X", bar(10))]], 1000, id="infinite-weight"),
        pytest.param([[("X", 1.0)], []], [[("X", bar(10))]], 1000, id="lengths-differ"),
        pytest.param([[("X", 1.0)]], [[("X", bar(10))]], 0, id="no-cash"),
        pytest.param([[("X", 1.0)]], [[("X", bar(10))]], -5, id="negative-cash"),
    ],
)
def test_malformed_inputs_give_the_empty_result(weights, prices, cash):
    r = run(weights, prices, cash=cash)
    assert r == {"returns": [], "equity_curve": [cash], "final_cash": cash, "metrics": None,
                 "skipped_rebalances": [], "holdings": [], "symbol_returns": [], "stop_events": []}


def test_ordinals_of_another_length_in_the_core_are_caught_before_it():
    with pytest.raises(ValueError, match=r"period_day_ordinal length \(1\) must match weight_schedule length \(2\)"):
        run([[], []], closes({}, {}), period_day_ordinal=[1])


@pytest.mark.parametrize(
    "policy, prices, period, stage",
    [
        (OPEN, closes({"X": 100}, {"X": 100}, {"Y": 100}), 1, "fill"),
        (CLOSE, closes({"X": 100, "Y": 100}, {"X": 100, "Y": 100}, {"Y": 100}), 2, "fill"),
        (OPEN, [[("X", bar(100))], [("X", BarPrices(100, 100, 0, 0))], [("X", bar(100))]], 1, "close"),
    ],
)
def test_unpriced_holding_raises_its_text(policy, prices, period, stage):
    weights = [[("X", 0.5)], [("X", 0.5)], [("X", 0.5)]]
    with pytest.raises(ValueError) as info:
        run(weights, prices, policy=policy)
    assert str(info.value) == f"unpriced holding X at period {period} ({stage})"


def test_unheld_symbols_without_prices_are_skipped():
    r = run([[("X", 0.5), ("Y", 0.5)]], closes({"X": 100}))
    assert r["holdings"] == [[("X", 0.5)]]


# ---- stops ------------------------------------------------------------------------------


def stop_run(cfg, path, weight=1.0):
    return run([[("X", weight)]] * len(path), closes(*({"X": c} for c in path)), cash=10_000_000, stop_cfg=cfg)


@pytest.mark.parametrize(
    "cfg, path, weight, event",
    [
        ({"fixed_stop_pct": 0.1}, [10000, 9500, 9001, 9000, 9100], 1.0, (3, 9000, 9000, "fixed")),
        ({"fixed_stop_pct": 0.1}, [10000, 9500, 8000], 1.0, (2, 9000, 8000, "fixed")),
        ({"fixed_stop_pct": 0.1}, [10000, 10500, 10999, 11000], -0.5, (3, 11000, 11000, "fixed")),
        ({"trailing_stop_pct": 0.05}, [10000, 12000, 11500, 11400], 1.0, (3, 11400, 11400, "trailing")),
        ({"trailing_stop_pct": 0.05}, [10000, 8000, 8300, 8400], -0.5, (3, 8400, 8400, "trailing")),
        # Ranges 200, 500, 200: the last two average 350; 10200 - 2 * 350 = 9500.
        ({"atr_multiple": 2.0, "atr_period": 2}, [10000, 10200, 9700, 9500], 1.0, (3, 9500, 9500, "atr")),
        # Fixed 9000 and trailing 10400 - 5 % = 9880: the higher one, on a long.
        ({"fixed_stop_pct": 0.1, "trailing_stop_pct": 0.05}, [10000, 10400, 9850], 1.0,
         (2, 9880, 9850, "trailing")),
        # Equal levels on a long go to the later kind.
        ({"fixed_stop_pct": 0.1, "trailing_stop_pct": 0.1}, [10000, 9000], 1.0, (1, 9000, 9000, "trailing")),
        # Equal levels on a short go to the earlier kind.
        ({"fixed_stop_pct": 0.1, "trailing_stop_pct": 0.1}, [10000, 11000], -0.5, (1, 11000, 11000, "fixed")),
    ],
)
def test_stop_events(cfg, path, weight, event):
    r = stop_run(cfg, path, weight)
    assert [tuple(e.values()) for e in r["stop_events"]][:1] == [(event[0], "X") + event[1:]]
    assert list(r["stop_events"][0]) == ["period_index", "symbol", "trigger_price", "exit_price", "reason"]


@pytest.mark.parametrize(
    "cfg", [{}, {"fixed_stop_pct": 0.0}, {"trailing_stop_pct": 0.0, "fixed_stop_pct": 0.0}, {"other": 1}]
)
def test_stops_off_without_an_active_kind(cfg):
    assert stop_run(cfg, [10000, 100, 50])["stop_events"] == []


def test_stop_exit_does_not_block_reentry_and_the_entry_is_the_next_close():
    r = stop_run({"fixed_stop_pct": 0.1}, [10000, 8000, 7500, 6800, 6700])
    # Out at 8000 in period 1, back in at period 2's rebalance (entry 7500), out again below 6750.
    assert [(e["period_index"], e["trigger_price"]) for e in r["stop_events"]] == [(1, 9000), (4, 6750)]


# ---- caps -------------------------------------------------------------------------------


def test_day_cap_spans_periods_of_one_day_and_restarts_on_a_new_one():
    weights = [[("A", 0.3)], [("B", 0.3)], [("C", 0.3)]]
    prices = closes({"A": 100, "B": 100, "C": 100}, {"A": 100, "B": 100, "C": 100}, {"A": 100, "B": 100, "C": 100})
    r = run(weights, prices, max_trades_per_day=1, period_day_ordinal=[7, 7, 8])
    # Day 7: one order (buy A); period 1's close-out of A and buy of B are both refused.
    # Day 8: one order again, the larger drift first (sell A at 30 % vs buy C at 30 %: the symbol order).
    assert [[s for s, _ in row] for row in r["holdings"]] == [["A"], ["A"], []]


def test_day_cap_budget():
    prices = closes(*[{"A": 100, "B": 100}] * 3)
    weights = [[("A", 0.4), ("B", 0.4)]] * 3
    r = run(weights, prices, max_trades_per_day=1, period_day_ordinal=[1, 1, 2])
    held = [[s for s, _ in row] for row in r["holdings"]]
    assert held == [["A"], ["A"], ["A", "B"]]


def test_month_value_cap_suppresses_orders_until_the_month_changes():
    prices = closes(*[{"A": 100, "B": 100}] * 3)
    weights = [[("A", 0.3)], [("A", 0.3), ("B", 0.3)], [("A", 0.3), ("B", 0.3)]]
    r = run(weights, prices, max_traded_value_per_month=300_000, period_month_ordinal=[1, 1, 2])
    held = [[s for s, _ in row] for row in r["holdings"]]
    assert held == [["A"], ["A"], ["A", "B"]]


def test_month_trade_cap_and_rebalance_cap_take_the_smaller_budget():
    prices = closes(*[{"A": 100, "B": 100, "C": 100}] * 2)
    weights = [[("A", 0.3), ("B", 0.3), ("C", 0.3)]] * 2
    r = run(weights, prices, max_trades_per_month=2, max_trades_per_rebalance=1, period_month_ordinal=[1, 1])
    assert [len(row) for row in r["holdings"]] == [1, 2]


def test_caps_need_their_ordinals():
    prices = closes({"A": 100, "B": 100})
    r = run([[("A", 0.4), ("B", 0.4)]], prices, max_trades_per_day=1, max_trades_per_month=1,
            max_traded_value_per_month=1)
    assert len(r["holdings"][0]) == 2


# ---- argument checks --------------------------------------------------------------------

GOOD = dict(weight_schedule=[[("X", 1.0)]], price_schedule=closes({"X": 100}), initial_cash=1000,
            cost_model=CostModel.zero(), fill_policy=CLOSE)


@pytest.mark.parametrize(
    "kw, message",
    [
        ({"quantity_step": 0}, "quantity_step must be positive, got 0"),
        ({"quantity_step": -5, "min_order_value": -1}, "quantity_step must be positive, got -5"),
        ({"min_order_value": -1, "max_order_value": -2}, "min_order_value must be non-negative, got -1"),
        ({"max_order_value": -2, "no_trade_band_bps": NAN}, "max_order_value must be non-negative, got -2"),
        ({"no_trade_band_bps": NAN}, "no_trade_band_bps must be finite and non-negative, got NaN"),
        ({"no_trade_band_bps": -0.5, "max_traded_value_per_month": -1},
         "no_trade_band_bps must be finite and non-negative, got -0.5"),
        ({"max_traded_value_per_month": -1, "period_day_ordinal": []},
         "max_traded_value_per_month must be non-negative, got -1"),
        ({"period_day_ordinal": [], "period_month_ordinal": []},
         "period_day_ordinal length (0) must match weight_schedule length (1)"),
        ({"period_month_ordinal": [1, 2], "fill_schedule": []},
         "period_month_ordinal length (2) must match weight_schedule length (1)"),
        ({"fill_schedule": [], "stop_cfg": {"fixed_stop_pct": 2.0}},
         "fill_schedule length (0) must match weight_schedule length (1)"),
        ({"stop_cfg": {"fixed_stop_pct": 1.0, "trailing_stop_pct": 2.0}}, "fixed_stop_pct must be finite and in (0, 1)"),
        ({"stop_cfg": {"fixed_stop_pct": -0.1}}, "fixed_stop_pct must be finite and in (0, 1)"),
        ({"stop_cfg": {"fixed_stop_pct": NAN}}, "fixed_stop_pct must be finite and in (0, 1)"),
        ({"stop_cfg": {"trailing_stop_pct": math.inf, "atr_multiple": 0.0}},
         "trailing_stop_pct must be finite and in (0, 1)"),
        ({"stop_cfg": {"atr_multiple": 0.0, "atr_period": 0}}, "atr_multiple must be finite and > 0"),
        ({"stop_cfg": {"atr_multiple": NAN}}, "atr_multiple must be finite and > 0"),
        ({"stop_cfg": {"atr_period": 0}}, "atr_period must be >= 1"),
    ],
)
@pytest.mark.parametrize("fn", [tessarin.backtest_weights, tessarin.py_backtest_weights])
def test_argument_checks_in_order(fn, kw, message):
    with pytest.raises(ValueError) as info:
        fn(**GOOD, **kw)
    assert str(info.value) == message


def test_fill_schedule_length_message_names_both_lengths():
    with pytest.raises(ValueError, match=r"^fill_schedule length \(2\) must match weight_schedule length \(3\)$"):
        run([[], [], []], closes({}, {}, {}), policy=OPEN, fill_schedule=[[], []])


@pytest.mark.parametrize(
    "kw, exc, fragment",
    [
        ({"weight_schedule": {"X": 1.0}}, TypeError, "weight_schedule"),
        ({"weight_schedule": [{"X": 1.0}]}, TypeError, "weight_schedule"),
        ({"weight_schedule": [[("X", "1")]]}, TypeError, "weight_schedule"),
        ({"weight_schedule": [[("X", 1.0, 2)]]}, TypeError, "length 3"),
        ({"weight_schedule": "abc"}, TypeError, "weight_schedule"),
        ({"price_schedule": [[("X", 100)]]}, TypeError, "expected BarPrices, got int"),
        ({"weight_schedule": [[("TOOLONGSYM", 1.0)]]}, ValueError,
         "Symbol 'TOOLONGSYM' exceeds 8 bytes. Use a shorter symbol."),
        ({"cost_model": None}, TypeError, "cost_model"),
        ({"fill_policy": "close"}, TypeError, "fill_policy"),
        ({"stop_cfg": {"fixed_stop_pct": None}}, TypeError, "fixed_stop_pct"),
        ({"stop_cfg": [("fixed_stop_pct", 0.1)]}, TypeError, "stop_cfg"),
        ({"max_trades_per_day": -1}, OverflowError, "max_trades_per_day"),
        ({"stop_cfg": {"atr_period": -1}}, OverflowError, "atr_period"),
        ({"period_day_ordinal": [1.5]}, TypeError, "period_day_ordinal"),
    ],
)
def test_conversion_errors(kw, exc, fragment):
    with pytest.raises(exc) as info:
        tessarin.backtest_weights(**{**GOOD, **kw})
    assert fragment in str(info.value)


def test_any_sequence_of_pairs_converts_like_lists_of_tuples():
    as_lists = run([[["X", 1]]], [[["X", bar(100)]]])
    as_tuples = run(((("X", 1.0),),), ((("X", bar(100)),),))
    assert plain(as_lists) == plain(as_tuples) == plain(run([[("X", 1.0)]], closes({"X": 100})))


def test_a_weight_that_empties_its_own_period_while_converting_is_read_safely():
    period = [("A", 0.5)]
    period.append(("B", MutatingNumber(period, 0.25)))
    period.append(("C", 0.25))
    run([period], closes({"A": 100, "B": 100, "C": 100}))  # no crash; what it reads is unspecified


# ---- classes ----------------------------------------------------------------------------


def test_bar_prices_class():
    b = BarPrices(1, 3, -2, 2**62)
    assert (b.open, b.high, b.low, b.close) == (1, 3, -2, 2**62)
    assert repr(b) == f"BarPrices(open=1, high=3, low=-2, close={2**62})"
    assert BarPrices.__text_signature__ == "(open, high, low, close)"
    with pytest.raises(AttributeError):
        b.open = 5
    with pytest.raises(OverflowError):
        BarPrices(2**63, 0, 0, 0)
    assert repr(BarPrices(open=1, high=2, close=1, low=0)) == "BarPrices(open=1, high=2, low=0, close=1)"
    assert repr(BarPrices(1, 2, low=0, close=1)) == "BarPrices(open=1, high=2, low=0, close=1)"
    with pytest.raises(TypeError, match="close"):
        BarPrices(1, 2, 3)
    with pytest.raises(TypeError):
        BarPrices(1, 2, 3, 4, 5)
    with pytest.raises(TypeError, match="volume"):
        BarPrices(1, 2, 3, 4, volume=5)
    with pytest.raises(TypeError):
        BarPrices(1, 2, 3, 4.5)
    assert list(map(BarPrices, [1], [2], [0], [1]))[0].close == 1


@pytest.mark.parametrize("enabled", [True, False])
def test_building_a_result_leaves_the_collector_as_it_was(enabled):
    import gc

    was = gc.isenabled()
    try:
        gc.enable() if enabled else gc.disable()
        run([[("X", 1.0)]] * 3, closes(*[{"X": 100}] * 3))
        tessarin.py_decompose_backtest([[("X", 1.0)]], [[("X", 0.1)]])
        assert gc.isenabled() == enabled
    finally:
        gc.enable() if was else gc.disable()


@pytest.mark.parametrize(
    "make, text",
    [(FillPolicy.signal_bar_close, "FillPolicy.SignalBarClose"), (FillPolicy.next_bar_open, "FillPolicy.NextBarOpen"),
     (FillPolicy.next_bar_typical, "FillPolicy.NextBarTypical")],
)
def test_fill_policy_class(make, text):
    assert repr(make()) == text
    assert make.__text_signature__ == "()"


@pytest.mark.parametrize("cls", [FillPolicy, tessarin.BacktestResult])
def test_snapshot_classes_cannot_be_constructed(cls):
    with pytest.raises(TypeError):
        cls()


SIGNATURE = ("(weight_schedule, price_schedule, initial_cash, cost_model, fill_policy, periods_per_year=252.0, "
             "risk_free=0.0, stop_cfg=None, quantity_step=None, min_order_value=None, no_trade_band_bps=None, "
             "max_trades_per_rebalance=None, max_order_value=None, max_trades_per_day=None, "
             "max_trades_per_month=None, max_traded_value_per_month=None, period_day_ordinal=None, "
             "period_month_ordinal=None, fill_schedule=None)")


@pytest.mark.parametrize(
    "fn, signature, doc_start",
    [
        (tessarin.backtest_weights, SIGNATURE, "Simulate portfolio returns from a pre-computed weight schedule."),
        (tessarin.py_backtest_weights, SIGNATURE,
         "Backward-compatible alias for older callers using ``py_backtest_weights``."),
        (tessarin.py_tear_sheet, "(backtest_result, rolling_window=63, periods_per_year=252)", ""),
        (tessarin.py_decompose_backtest, "(weight_schedule, return_schedule)", ""),
        (tessarin.run_backtest,
         "(strategy, price_series, initial_cash, cost_model, periods_per_year=252.0, risk_free=0.0)", ""),
        (tessarin.sweep_equal_weight,
         "(n_params, price_series, initial_cash, periods_per_year=12.0, risk_free=0.0)",
         "Run a parallel parameter sweep using the EqualWeight strategy."),
    ],
)
def test_signatures_and_docstrings(fn, signature, doc_start):
    assert fn.__text_signature__ == signature
    assert str(inspect.signature(fn)) == signature
    assert fn.__doc__.startswith(doc_start)


def test_alias_docstring_is_exactly_the_alias_line():
    assert tessarin.py_backtest_weights.__doc__ == (
        "Backward-compatible alias for older callers using ``py_backtest_weights``.")


# ---- seeded comparison with the reference -----------------------------------------------

POLICIES = {"close": CLOSE, "open": OPEN, "typical": TYPICAL}


def random_case(seed):
    rng = random.Random(seed)
    symbols = ["AA", "BB", "CC", "DD"]
    n = rng.randint(1, 30)
    price = {s: rng.randint(2000, 20000) for s in symbols}
    bars, weights = [], []
    for _ in range(n):
        row = []
        for s in symbols:
            price[s] = max(100, price[s] + rng.randint(-900, 900))
            if rng.random() < 0.97:
                o = max(0, price[s] + rng.randint(-300, 300))
                lo, hi = min(o, price[s]) - rng.randint(0, 200), max(o, price[s]) + rng.randint(0, 200)
                row.append((s, (o, hi, max(lo, 0), price[s])))
        bars.append(row)
        if rng.random() < 0.3 and weights:
            weights.append(list(weights[-1]))
        else:
            chosen = rng.sample(symbols, rng.randint(0, 3))
            weights.append([(s, round(rng.uniform(-0.3, 0.6), 3)) for s in chosen])
    stop_cfg = rng.choice([None, {"fixed_stop_pct": 0.05}, {"trailing_stop_pct": 0.04},
                           {"atr_multiple": 1.5, "atr_period": 3},
                           {"fixed_stop_pct": 0.08, "trailing_stop_pct": 0.05, "atr_multiple": 2.0}])
    kw = {"stop_cfg": stop_cfg}
    if rng.random() < 0.5:
        kw["period_day_ordinal"] = sorted(rng.randint(0, n // 2 + 1) for _ in range(n))
        kw["max_trades_per_day"] = rng.randint(0, 3)
    if rng.random() < 0.5:
        kw["period_month_ordinal"] = sorted(rng.randint(0, n // 8 + 1) for _ in range(n))
        kw[rng.choice(["max_trades_per_month", "max_traded_value_per_month"])] = rng.choice([2, 5, 300_000, 900_000])
    if rng.random() < 0.4:
        kw["max_trades_per_rebalance"] = rng.randint(0, 3)
    if rng.random() < 0.3:
        kw["quantity_step"] = rng.choice([1, 1000, 250_000])
    if rng.random() < 0.3:
        kw["no_trade_band_bps"] = rng.choice([10.0, 200.0])
    costs = rng.choice([(0.0, 0.0, 0), (5.0, 2.0, 50), (25.0, 10.0, 0)])
    fill_schedule = None
    if rng.random() < 0.3:
        fill_schedule = [[] if rng.random() < 0.2 else [(s, (p, p, p, p)) for s, (_, _, _, p) in row] for row in bars]
    return weights, bars, rng.choice([1_000_000, 25_000_000]), kw, costs, fill_schedule


def native_bars(rows):
    return [[(s, BarPrices(*b)) for s, b in row] for row in rows]


@pytest.mark.parametrize("policy", list(POLICIES))
@pytest.mark.parametrize("seed", range(60))
def test_matches_the_reference(policy, seed):
    weights, bars, cash, kw, costs, fill_schedule = random_case(seed * 3 + len(policy))
    expected = model.backtest(
        weights, bars, cash, policy, costs=model.Costs(*costs), fill_schedule=fill_schedule,
        day=kw.get("period_day_ordinal"), month=kw.get("period_month_ordinal"),
        quantity_step=kw.get("quantity_step"), band=kw.get("no_trade_band_bps"),
        max_trades_per_rebalance=kw.get("max_trades_per_rebalance"), max_trades_per_day=kw.get("max_trades_per_day"),
        max_trades_per_month=kw.get("max_trades_per_month"),
        max_traded_value_per_month=kw.get("max_traded_value_per_month"), stop_cfg=kw.get("stop_cfg"))
    call = lambda: run(weights, native_bars(bars), cash=cash, policy=POLICIES[policy], cost=CostModel(*costs),
                       fill_schedule=None if fill_schedule is None else native_bars(fill_schedule), **kw)
    context = f"seed {seed * 3 + len(policy)}, policy {policy}, options {kw}"
    if expected[0] == "unpriced":
        with pytest.raises(ValueError) as info:
            call()
        assert str(info.value) == f"unpriced holding {expected[1]} at period {expected[2]} ({expected[3]})", context
        return
    returns, curve, holdings, stops, skipped, final_cash = expected
    r = call()
    assert r["equity_curve"] == curve, context
    assert r["returns"] == returns, context
    assert r["holdings"] == holdings, context
    assert [tuple(e.values())[:1] + tuple(e.values())[1:] for e in r["stop_events"]] == stops, context
    assert r["skipped_rebalances"] == skipped, context
    assert r["final_cash"] == final_cash, context


# ---- tear sheet and attribution ---------------------------------------------------------


def test_decompose_worked_example():
    d = tessarin.py_decompose_backtest([[("A", 0.5)], [("A", 0.5)], []], [[("A", 0.02)], [("A", 0.01)], [("A", 0.03)]])
    assert list(d) == ["contributions", "cumulative_contributions", "trades"]
    assert d["contributions"] == [[("A", 0.01)], [("A", 0.005)], [("A", 0.0)]]
    assert d["cumulative_contributions"] == [[("A", 0.01)], [("A", 0.015)], [("A", 0.015)]]
    assert d["trades"] == [{"symbol": "A", "entry_index": 0, "exit_index": 2, "entry_weight": 0.5, "exit_weight": 0.5}]


@pytest.mark.parametrize(
    "weights, returns, contributions, trades",
    [
        pytest.param([[("A", 0.5)], [("A", 0.25)]], [[("A", 0.1)], [("A", NAN)]], [[("A", 0.05)], [("A", 0.0)]],
                     [("A", 0, None, 0.5, 0.25)], id="open-at-end-nan-return"),
        pytest.param([[("A", NAN)], [("A", 1.0)]], [[("A", 0.1)], [("A", 0.1)]], [[], [("A", 0.1)]],
                     [("A", 1, None, 1.0, 1.0)], id="nan-weight-is-zero"),
        pytest.param([[("A", 1.0)], []], [[], []], [[("A", 0.0)], [("A", 0.0)]], [("A", 0, 1, 1.0, 1.0)],
                     id="close-without-returns"),
        pytest.param([[("B", 0.5), ("A", -0.5)], [("B", -0.5), ("A", 0.5)]], [[], [("C", 0.3)]],
                     [[("A", -0.0), ("B", 0.0)], [("A", 0.0), ("B", -0.0)]],
                     [("A", 0, None, -0.5, 0.5), ("B", 0, None, 0.5, -0.5)], id="sign-change-keeps-the-trade"),
        pytest.param([[("A", 1.0)]], [[], []], [], [], id="lengths-differ"),
    ],
)
def test_decompose_cases(weights, returns, contributions, trades):
    d = tessarin.py_decompose_backtest(weights, returns)
    assert d["contributions"] == contributions
    assert [tuple(t.values()) for t in d["trades"]] == trades


def backtest_dict(returns, equity=None, holdings=None, symbol_returns=None):
    return {"returns": returns, "equity_curve": equity or [100], "holdings": holdings or [],
            "symbol_returns": symbol_returns or []}


def test_tear_sheet_monthly_rows_and_keys():
    returns = [0.01] * 21 + [-0.01] * 21 + [0.02] * 3
    t = tessarin.py_tear_sheet(backtest_dict(returns))
    assert list(t) == ["monthly_returns", "rolling_sharpe", "trade_analytics", "drawdown_events"]
    assert [len(row) for row in t["monthly_returns"]] == [3]
    assert t["monthly_returns"][0] == pytest.approx([1.01**21 - 1, 0.99**21 - 1, 1.02**3 - 1])
    assert len(t["rolling_sharpe"]) == 45 and all(math.isnan(x) for x in t["rolling_sharpe"])
    assert [len(row) for row in tessarin.py_tear_sheet(backtest_dict([0.0] * (21 * 13)))["monthly_returns"]] == [12, 1]
    assert tessarin.py_tear_sheet(backtest_dict([]))["monthly_returns"] == []


def test_tear_sheet_of_a_backtest():
    prices = closes({"A": 100, "B": 100}, {"A": 90, "B": 110}, {"A": 80, "B": 100}, {"A": 100, "B": 120})
    r = run([[("A", 0.5)], [("A", 0.5), ("B", 0.4)], [("B", 0.4)], [("B", 0.4)]], prices)
    t = tessarin.py_tear_sheet(r, rolling_window=2, periods_per_year=4)
    assert t["trade_analytics"] == {"trade_count": 2, "open_trade_count": 1, "closed_trade_count": 1}
    assert list(t["trade_analytics"]) == ["trade_count", "open_trade_count", "closed_trade_count"]
    assert plain(t)["rolling_sharpe"] == plain({"x": tessarin.py_rolling_sharpe(r["returns"], 2, 4)})["x"]
    events = tessarin.py_drawdown_series([float(x) for x in r["equity_curve"]])
    keys = ["drawdown_pct", "underwater_periods", "peak_index", "trough_index", "recovery_index"]
    assert t["drawdown_events"] == [{k: e[k] for k in keys} for e in events]
    assert t["drawdown_events"] and list(t["drawdown_events"][0]) == keys


@pytest.mark.parametrize("missing", ["returns", "equity_curve", "holdings", "symbol_returns"])
def test_tear_sheet_missing_keys_in_order(missing):
    source = backtest_dict([0.1])
    keys = list(source)
    for k in keys[keys.index(missing):]:
        del source[k]
    with pytest.raises(ValueError) as info:
        tessarin.py_tear_sheet(source)
    assert str(info.value) == f"backtest_result missing {missing}"


def test_tear_sheet_refuses_what_is_not_a_dict():
    with pytest.raises(ValueError, match="^backtest_result missing returns$"):
        tessarin.py_tear_sheet({})
    with pytest.raises(TypeError, match="backtest_result"):
        tessarin.py_tear_sheet([("returns", [])])


# ---- strategy backtest and sweep --------------------------------------------------------

SERIES = [{"A": 100, "B": 200}, {"A": 110, "B": 190}, {"A": 120, "B": 210}, {"A": 100, "B": 220},
          {"A": 130, "B": 200}]


def test_run_backtest_passes_index_prices_and_a_portfolio_copy():
    seen = []

    def strategy(i, prices, portfolio):
        seen.append((i, dict(prices), portfolio.cash))
        portfolio.rebalance_simple([("A", 1.0)], [("A", 1)])  # changes the copy only
        return [("A", 0.5), ("B", 0.5)]

    r = tessarin.run_backtest(strategy, SERIES, 100_000, CostModel.zero())
    assert [s[:2] for s in seen] == list(enumerate(SERIES))
    assert seen[0][2] == 100_000
    assert len(r.portfolio.returns()) == 5
    assert isinstance(r.metrics, tessarin.Metrics)
    assert repr(r) == f"BacktestResult(returns=5, sharpe=Some({r.metrics.sharpe!r}))"


def test_run_backtest_empty_series():
    r = tessarin.run_backtest(lambda *a: [], [], 5_000, CostModel.zero())
    assert r.metrics is None and r.portfolio.cash == 5_000 and repr(r) == "BacktestResult(returns=0, sharpe=None)"


def equal_weight(i, prices, portfolio):
    return [(s, 1.0 / len(prices)) for s in prices]


def test_failing_strategy_prints_and_liquidates_that_bar(capsys):
    def strategy(i, prices, portfolio):
        if i == 3:
            raise RuntimeError("no signal today")
        return equal_weight(i, prices, portfolio)

    r = tessarin.run_backtest(strategy, SERIES, 100_000, CostModel.zero())
    err = capsys.readouterr().err
    assert "Traceback" in err and "RuntimeError: no signal today" in err and err.count("Traceback") == 1
    # Bar 3 sold everything at its prices; bar 4 bought back in.
    ref = tessarin.run_backtest(lambda i, p, pf: [] if i == 3 else equal_weight(i, p, pf), SERIES, 100_000,
                                CostModel.zero())
    assert r.portfolio.equity_curve() == ref.portfolio.equity_curve()
    assert r.portfolio.returns() == ref.portfolio.returns()


@pytest.mark.parametrize("result", ["AB", None, 5, [("A",)], [("A", "x")], [(1, 0.5)], {"A": 1.0}])
def test_strategy_results_that_are_not_pairs_mean_no_targets(result, capsys):
    def strategy(i, prices, portfolio):
        return equal_weight(i, prices, portfolio) if i < 2 else result

    r = tessarin.run_backtest(strategy, SERIES, 100_000, CostModel.zero())
    ref = tessarin.run_backtest(lambda i, p, pf: equal_weight(i, p, pf) if i < 2 else [], SERIES, 100_000,
                                CostModel.zero())
    assert r.portfolio.equity_curve() == ref.portfolio.equity_curve()
    assert capsys.readouterr().err == ""


def test_strategy_drops_long_symbols_and_keeps_order():
    r = tessarin.run_backtest(lambda i, p, pf: [("TOOLONGSYM", 0.5), ("A", 0.5)], SERIES[:1], 100_000,
                              CostModel.zero())
    assert list(r.portfolio.positions()) == ["A"]


def test_keyboard_interrupt_in_the_strategy_stops_the_run():
    calls = []

    def strategy(i, prices, portfolio):
        calls.append(i)
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        tessarin.run_backtest(strategy, SERIES, 100_000, CostModel.zero())
    assert calls == [0]


@pytest.mark.parametrize(
    "kw, exc, fragment",
    [
        ({"strategy": 5}, TypeError, "strategy"),
        ({"price_series": [[("A", 100)]]}, TypeError, "price_series"),
        ({"price_series": [{"A": 1.5}]}, TypeError, "price_series"),
        ({"price_series": [{"TOOLONGSYM": 1}]}, ValueError, "Symbol 'TOOLONGSYM' exceeds 8 bytes"),
        ({"cost_model": 0}, TypeError, "cost_model"),
    ],
)
def test_run_backtest_argument_errors(kw, exc, fragment):
    args = {"strategy": equal_weight, "price_series": SERIES, "initial_cash": 1000, "cost_model": CostModel.zero()}
    with pytest.raises(exc) as info:
        tessarin.run_backtest(**{**args, **kw})
    assert fragment in str(info.value)


def pair_series(series):
    return [list(b.items()) for b in series]


def metrics_tuple(m):
    return None if m is None else tuple(getattr(m, k) for k in (
        "total_return", "cagr", "volatility", "sharpe", "sortino", "max_drawdown", "calmar", "num_periods",
        "winning_periods", "losing_periods", "cvar_95", "win_rate", "profit_factor", "payoff_ratio", "kelly"))


def test_sweep_equals_equal_weight_runs_and_repeats_bit_for_bit():
    assert tessarin.sweep_equal_weight(0, pair_series(SERIES), 100_000) == []
    swept = tessarin.sweep_equal_weight(3, pair_series(SERIES), 100_000)
    single = tessarin.run_backtest(equal_weight, SERIES, 100_000, CostModel.zero(), 12.0, 0.0).metrics
    assert [metrics_tuple(m) for m in swept] == [metrics_tuple(single)] * 3
    rng = random.Random(5)
    long_series = [[(s, rng.randint(50, 500)) for s in ("A", "B", "C", "D")] for _ in range(300)]
    first = [metrics_tuple(m) for m in tessarin.sweep_equal_weight(16, long_series, 1_000_000)]
    for _ in range(3):
        assert [metrics_tuple(m) for m in tessarin.sweep_equal_weight(16, long_series, 1_000_000)] == first
    assert tessarin.sweep_equal_weight(2, [], 1000) == [None, None]


def test_equal_weight_on_four_symbols_holds_a_quarter_each():
    bars = [[("A", 100), ("B", 100), ("C", 100), ("D", 100)]] * 2
    swept = tessarin.sweep_equal_weight(1, bars, 1_000_000)[0]
    assert swept.total_return == 0.0
    r = tessarin.run_backtest(equal_weight, [dict(b) for b in bars], 1_000_000, CostModel.zero())
    assert {s: p.quantity_whole for s, p in r.portfolio.positions().items()} == dict.fromkeys("ABCD", 2500)


def test_sweep_refuses_bad_symbols_before_any_work():
    with pytest.raises(ValueError, match="Symbol 'TOOLONGSYM' exceeds 8 bytes"):
        tessarin.sweep_equal_weight(4, [[("A", 1)], [("TOOLONGSYM", 1)]], 1000)
    with pytest.raises(OverflowError):
        tessarin.sweep_equal_weight(-1, [], 1000)


# ---- the interpreter lock ---------------------------------------------------------------


class LastArgument:
    """The last number a call converts: from its conversion on, only native code
    runs until the call returns."""

    def __init__(self, state, value):
        self.state, self.float_value, self.int_value = state, float(value), int(value)

    # No call after the state changes: a call could switch threads there.
    def __float__(self):
        self.state[0] = "converted"
        return self.float_value

    def __index__(self):
        self.state[0] = "converted"
        return self.int_value


def progress_during_native_part(call):
    """How often another thread ran between the conversion of `call`'s last
    argument and its return. The switch interval is made longer than the test,
    so the interpreter never takes the lock from a thread that holds it: the
    other thread can run only where the call releases the lock itself."""
    state = ["converting"]
    progress = []
    stop = threading.Event()

    def spin():
        while not stop.is_set():
            if state[0] == "converted":
                progress.append(1)
            time.sleep(0)  # hands the lock back as soon as the caller wants it

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    t = threading.Thread(target=spin)
    try:
        t.start()
        call(lambda value: LastArgument(state, value))
        state[0] = "returned"
    finally:
        stop.set()
        t.join()
        sys.setswitchinterval(interval)
    return len(progress)


def long_schedule(periods=2000, symbols=40):
    names = [f"S{i}" for i in range(symbols)]
    prices = [[(s, BarPrices(100 + (k + i) % 7, 120, 90, 100 + (k * i) % 13)) for i, s in enumerate(names)]
              for k in range(periods)]
    weights = [[(s, 1.0 / symbols if (k // 5 + i) % 3 else 0.0) for i, s in enumerate(names)] for k in range(periods)]
    return weights, prices


WEIGHTS, PRICES = long_schedule()
CLOSES = [[(s, b.close) for s, b in row] for row in PRICES]


def ending_with(schedule, marker):
    """The schedule with its very last value replaced by `marker`."""
    last = list(schedule[-1])
    last[-1] = (last[-1][0], marker)
    return schedule[:-1] + [last]


# Each call's last converted argument is the marker.
@pytest.mark.parametrize(
    "call",
    [
        pytest.param(lambda m: tessarin.backtest_weights(WEIGHTS, PRICES, 10**9, CostModel(1.0, 1.0, 0), CLOSE,
                                                         risk_free=m(0)), id="backtest_weights"),
        pytest.param(lambda m: tessarin.py_backtest_weights(WEIGHTS, PRICES, 10**9, CostModel.zero(), OPEN,
                                                            risk_free=m(0)), id="py_backtest_weights"),
        pytest.param(lambda m: tessarin.py_decompose_backtest(WEIGHTS * 3, ending_with(WEIGHTS * 3, m(0.5))),
                     id="py_decompose_backtest"),
        pytest.param(lambda m: tessarin.py_tear_sheet({"returns": [0.001] * 200_000, "equity_curve": [1] * 100_000,
                                                       "holdings": WEIGHTS * 3, "symbol_returns": WEIGHTS * 3},
                                                      300, m(252)), id="py_tear_sheet"),
        pytest.param(lambda m: tessarin.sweep_equal_weight(8, CLOSES, 10**9, 12.0, m(0)), id="sweep_equal_weight"),
    ],
)
def test_the_interpreter_lock_is_released_while_the_core_runs(call):
    assert progress_during_native_part(call) > 0, "another thread ran while the core computed"


def test_the_lock_probe_sees_no_progress_in_a_call_that_keeps_the_lock():
    # The control of the test above: py_compute_metrics keeps the lock while it computes.
    returns = [0.001 * (i % 7 - 3) for i in range(3_000_000)]
    assert progress_during_native_part(lambda m: tessarin.py_compute_metrics(returns, m(252.0))) == 0


def test_demo_prints_a_backtest_tear_sheet(capsys):
    import pathlib

    sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "examples"))
    try:
        import demo
    finally:
        sys.path.pop(0)
    demo.weight_backtest()
    out = capsys.readouterr().out
    assert "monthly returns (%)" in out and "year 3:" in out
    assert "deepest drawdowns:" in out and "'trade_count'" in out and "Metrics(" in out
