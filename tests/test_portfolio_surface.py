"""The portfolio area's Python surface: registration, text signatures, reprs,
setters and their messages, argument conversion and access flags."""

import math

import pytest

import tessarin

PORTFOLIO_CLASSES = ["CostModel", "Portfolio", "Position", "Metrics"]

PORTFOLIO_SIGNATURES = {
    "set_quantity_step_fraction": "($self, fraction)",
    "position": "($self, symbol)",
    "positions": "($self)",
    "total_equity": "($self, prices)",
    "current_weights": "($self, prices)",
    "returns": "($self)",
    "equity_curve": "($self)",
    "rebalance_simple": "($self, targets, prices)",
    "rebalance_lob": "($self, targets, exchanges)",
    "record_return": "($self, prices)",
    "snapshot": "($self, prices)",
    "compute_metrics": "($self, periods_per_year, risk_free)",
    "save_json": "($self, path)",
    "load_json": "(path)",
}

FUNCTION_SIGNATURES = {
    "py_compute_metrics": "(returns, periods_per_year=252.0, risk_free=0.0)",
    "py_drawdown_series": "(equity)",
    "py_rolling_max_drawdown": "(equity, window)",
    "py_rolling_sharpe": "(returns, window, periods_per_year=252)",
    "py_rolling_volatility": "(returns, window, periods_per_year=252)",
}


def new_portfolio(cash=100_000_000, **settings):
    return tessarin.Portfolio(cash, tessarin.CostModel.zero(), **settings)


def test_classes_follow_book_snapshot_in_order():
    # BacktestResult sits between BookSnapshot and the portfolio classes; BarPrices and FillPolicy follow them.
    names = [n for n in vars(tessarin) if isinstance(getattr(tessarin, n), type)]
    start = names.index("BookSnapshot") + 1
    assert names[start:start + 7] == ["BacktestResult"] + PORTFOLIO_CLASSES + ["BarPrices", "FillPolicy"]


def test_function_places():
    names = [n for n in vars(tessarin) if callable(getattr(tessarin, n)) and not isinstance(getattr(tessarin, n), type)]
    assert names[:3] == ["py_compute_metrics", "py_drawdown_series", "py_rolling_max_drawdown"]
    assert names[3:].index("parse_itch") >= 0
    # The rolling pair sits after the indicator functions and before capabilities.
    i = names.index("py_rolling_sharpe")
    assert names[i + 1] == "py_rolling_volatility"
    assert names.index("py_list_supported_indicators") < i < names.index("capabilities")


@pytest.mark.parametrize("name, sig", PORTFOLIO_SIGNATURES.items())
def test_portfolio_method_signatures(name, sig):
    assert getattr(tessarin.Portfolio, name).__text_signature__ == sig


@pytest.mark.parametrize("name, sig", FUNCTION_SIGNATURES.items())
def test_function_signatures(name, sig):
    assert getattr(tessarin, name).__text_signature__ == sig


def test_constructor_signatures_and_docstrings():
    assert tessarin.CostModel.__text_signature__ == "(commission_bps=0.0, slippage_bps=0.0, min_commission=0)"
    assert tessarin.Portfolio.__text_signature__ == (
        "(initial_cash, cost_model, quantity_step=None, min_order_value=None, max_order_value=None, "
        "no_trade_band_bps=None, max_trades_per_rebalance=None, max_rebalance_notional=None)")
    assert tessarin.Portfolio.__doc__.startswith("Portfolio: tracks cash, positions, and returns.")
    assert tessarin.CostModel.zero.__text_signature__ == "()"
    assert tessarin.CostModel.compute_cost.__text_signature__ == "($self, notional)"
    assert tessarin.Position.unrealized_pnl.__text_signature__ == "($self, price)"
    assert "ascending symbol order" in tessarin.Portfolio.positions.__doc__
    assert "ascending symbol order" in tessarin.Portfolio.current_weights.__doc__


@pytest.mark.parametrize("cls", ["Position", "Metrics"])
def test_snapshot_classes_cannot_be_constructed(cls):
    with pytest.raises(TypeError):
        getattr(tessarin, cls)()


@pytest.mark.parametrize("model, text", [
    (tessarin.CostModel(10.0, 5.0, 100), "CostModel(commission_bps=10, slippage_bps=5, min_commission=100)"),
    (tessarin.CostModel(), "CostModel(commission_bps=0, slippage_bps=0, min_commission=0)"),
    (tessarin.CostModel(0.25, float("nan"), -3), "CostModel(commission_bps=0.25, slippage_bps=NaN, min_commission=-3)"),
])
def test_cost_model_repr(model, text):
    assert repr(model) == text


def test_cost_model_has_no_attributes():
    with pytest.raises(AttributeError):
        tessarin.CostModel().commission_bps


@pytest.mark.parametrize("cash, text", [
    (100_000_000, "Portfolio(cash=$1000000.00, returns=0)"),
    (-5, "Portfolio(cash=$-0.05, returns=0)"),
    (12345, "Portfolio(cash=$123.45, returns=0)"),
])
def test_portfolio_repr(cash, text):
    assert repr(new_portfolio(cash)) == text


def test_portfolio_repr_counts_returns():
    p = new_portfolio()
    p.record_return([])
    p.record_return([])
    assert repr(p) == "Portfolio(cash=$1000000.00, returns=2)"


def test_position_reports_shares_and_micro_shares():
    long = new_portfolio(15_000, quantity_step=1)
    long.rebalance_simple([("AAPL", 1.0)], [("AAPL", 10_000)])
    pos = long.position("AAPL")
    assert (pos.symbol, pos.quantity, pos.quantity_micro, pos.quantity_whole) == ("AAPL", 1.5, 1_500_000, 1)
    assert (pos.avg_entry_price, pos.realized_pnl, pos.total_cost) == (10_000, 0, 15_000)
    assert repr(pos) == "Position(symbol=AAPL, qty=1.5, avg_price=10000, realized_pnl=0)"
    assert pos.unrealized_pnl(11_000) == 1_500

    short = new_portfolio(15_000, quantity_step=1)
    short.rebalance_simple([("AAPL", -1.0)], [("AAPL", 10_000)])
    pos = short.position("AAPL")
    assert (pos.quantity, pos.quantity_micro, pos.quantity_whole) == (-1.5, -1_500_000, -1)
    assert pos.unrealized_pnl(9_000) == 1_500


def test_position_is_a_snapshot():
    p = new_portfolio()
    p.rebalance_simple([("A", 0.5)], [("A", 10_000)])
    before = p.position("A")
    p.rebalance_simple([("A", 0.0)], [("A", 10_000)])
    assert before.quantity_whole == 5_000
    assert p.position("A").quantity == 0
    assert p.position("B") is None


def test_metrics_repr_matches_its_fields():
    m = tessarin.py_compute_metrics([0.01, -0.005, 0.02])
    assert repr(m) == (f"Metrics(total_return={m.total_return * 100:.2f}%, sharpe={m.sharpe:.2f}, "
                       f"max_drawdown={m.max_drawdown * 100:.2f}%, win_rate={m.win_rate * 100:.1f}%)")
    assert repr(m) == "Metrics(total_return=2.50%, sharpe=10.51, max_drawdown=0.50%, win_rate=66.7%)"


# ---- settings ---------------------------------------------------------------------

SETTER_ERRORS = [
    ("quantity_step", 0, "quantity_step must be positive, got 0"),
    ("quantity_step", -7, "quantity_step must be positive, got -7"),
    ("min_order_value", -1, "min_order_value must be non-negative, got -1"),
    ("max_order_value", -2, "max_order_value must be non-negative, got -2"),
    ("no_trade_band_bps", -1.5, "no_trade_band_bps must be finite and non-negative, got -1.5"),
    ("no_trade_band_bps", math.nan, "no_trade_band_bps must be finite and non-negative, got NaN"),
    ("no_trade_band_bps", math.inf, "no_trade_band_bps must be finite and non-negative, got inf"),
    ("max_rebalance_notional", -3, "max_rebalance_notional must be non-negative, got -3"),
]


@pytest.mark.parametrize("attr, value, message", SETTER_ERRORS)
def test_setter_refuses_and_keeps_the_setting(attr, value, message):
    p = new_portfolio()
    before = getattr(p, attr)
    with pytest.raises(ValueError) as e:
        setattr(p, attr, value)
    assert str(e.value) == message
    assert getattr(p, attr) == before


@pytest.mark.parametrize("attr, value, message", SETTER_ERRORS)
def test_constructor_applies_the_setter_checks(attr, value, message):
    with pytest.raises(ValueError) as e:
        new_portfolio(**{attr: value})
    assert str(e.value) == message


def test_constructor_checks_settings_in_order():
    with pytest.raises(ValueError, match="quantity_step"):
        new_portfolio(max_rebalance_notional=-1, quantity_step=0, min_order_value=-1)


def test_settings_round_trip():
    p = new_portfolio(quantity_step=1000, min_order_value=5, max_order_value=6, no_trade_band_bps=7.5,
                      max_trades_per_rebalance=3, max_rebalance_notional=9)
    assert (p.quantity_step, p.min_order_value, p.max_order_value, p.no_trade_band_bps,
            p.max_trades_per_rebalance, p.max_rebalance_notional) == (1000, 5, 6, 7.5, 3, 9)
    p.max_trades_per_rebalance = None
    assert p.max_trades_per_rebalance is None
    fresh = new_portfolio()
    assert (fresh.quantity_step, fresh.min_order_value, fresh.max_order_value, fresh.no_trade_band_bps,
            fresh.max_trades_per_rebalance, fresh.max_rebalance_notional) == (1_000_000, 0, 0, 0.0, None, 0)


def test_trade_cap_refuses_negative_counts():
    p = new_portfolio()
    with pytest.raises(OverflowError):
        p.max_trades_per_rebalance = -1
    with pytest.raises(OverflowError):
        new_portfolio(max_trades_per_rebalance=-1)


def test_read_only_attributes():
    p = new_portfolio()
    for attr in ["cash", "last_rebalance_order_count", "last_rebalance_notional"]:
        with pytest.raises(AttributeError):
            setattr(p, attr, 1)
    with pytest.raises(AttributeError):
        del p.quantity_step


@pytest.mark.parametrize("fraction, step", [(0.001, 1000), (1.0, 1_000_000), (0.0000005, 1), (2.5, 2_500_000)])
def test_quantity_step_fraction(fraction, step):
    p = new_portfolio()
    p.set_quantity_step_fraction(fraction)
    assert p.quantity_step == step


@pytest.mark.parametrize("fraction, message", [
    (0.0000004, "quantity_step must be positive, got 0"),
    (-0.5, "quantity_step must be positive, got -500000"),
    (math.nan, "quantity_step fraction must be finite"),
    (math.inf, "quantity_step fraction must be finite"),
])
def test_quantity_step_fraction_errors(fraction, message):
    p = new_portfolio()
    with pytest.raises(ValueError) as e:
        p.set_quantity_step_fraction(fraction)
    assert str(e.value) == message
    assert p.quantity_step == 1_000_000


# ---- argument conversion ------------------------------------------------------------

def test_cost_model_argument_is_copied():
    model = tessarin.CostModel(10.0)
    p = tessarin.Portfolio(1000, model)
    del model
    assert p.total_equity([]) == 1000
    with pytest.raises(TypeError, match="cost_model"):
        tessarin.Portfolio(1000, None)


@pytest.mark.parametrize("prices, error", [
    ({"AAPL": 100}, TypeError),
    ("AAPL", TypeError),
    ([("AAPL",)], TypeError),
    ([("AAPL", 1, 2)], TypeError),
    ([("AAPL", 1.5)], TypeError),
    ([(1, 100)], TypeError),
    ([("AAPL", 2**63)], OverflowError),
])
def test_price_list_conversion_errors(prices, error):
    with pytest.raises(error):
        new_portfolio().total_equity(prices)


def test_long_symbols_use_the_shared_message():
    with pytest.raises(ValueError) as e:
        new_portfolio().total_equity([("ABCDEFGHI", 1)])
    assert str(e.value) == "Symbol 'ABCDEFGHI' exceeds 8 bytes. Use a shorter symbol."
    with pytest.raises(ValueError):
        new_portfolio().position("ABCDEFGHI")


def test_pairs_may_be_lists_or_tuples():
    p = new_portfolio()
    p.rebalance_simple([["A", 0.5]], [["A", 10_000]])
    assert p.position("A").quantity_whole == 5_000


def test_rebalance_lob_requires_a_multi_exchange():
    with pytest.raises(TypeError, match="exchanges"):
        new_portfolio().rebalance_lob([], tessarin.Exchange())


def test_compute_metrics_requires_both_arguments():
    with pytest.raises(TypeError):
        new_portfolio().compute_metrics(252.0)


def test_reentrant_use_is_refused():
    p = new_portfolio()

    class Weight:
        def __float__(self):
            return float(p.cash)

    with pytest.raises(RuntimeError, match="Already mutably borrowed"):
        p.rebalance_simple([("A", Weight())], [("A", 100)])


def test_paths_may_be_path_like(tmp_path):
    p = new_portfolio()
    p.save_json(tmp_path / "p.json")
    assert tessarin.Portfolio.load_json(tmp_path / "p.json").cash == p.cash
