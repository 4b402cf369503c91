"""Portfolio accounting through Python: rebalancing by instant fills with its
constraints and caps, rebalancing through order books, the return history and
valuation."""

import pytest

import tessarin

ZERO = tessarin.CostModel.zero()


def holdings(p):
    return {s: pos.quantity_micro for s, pos in p.positions().items()}


def test_new_portfolio():
    p = tessarin.Portfolio(100_000_000, ZERO)
    assert p.equity_curve() == [100_000_000]
    assert p.returns() == []
    assert p.quantity_step == 1_000_000
    assert p.positions() == {}
    assert p.compute_metrics(252.0, 0.0) is None


# ---- rebalance_simple ---------------------------------------------------------------

# (cash, settings, targets, prices, holdings after, cash after, order count, notional)
REBALANCES = [
    pytest.param(100_000_000, {}, [("AAPL", 0.6)], [("AAPL", 15_000)],
                 {"AAPL": 4_000_000_000}, 40_000_000, 1, 60_000_000, id="whole-shares"),
    pytest.param(100_000, {"quantity_step": 1_000}, [("AAPL", 0.6)], [("AAPL", 15_000)],
                 {"AAPL": 4_000_000}, 40_000, 1, 60_000, id="fractional-step"),
    pytest.param(100_000, {}, [("AAPL", 0.6)], [("AAPL", 0)], {}, 100_000, 0, 0, id="zero-price-skipped"),
    pytest.param(100_000, {}, [("AAPL", 0.6)], [], {}, 100_000, 0, 0, id="unpriced-target-skipped"),
    pytest.param(100_000, {}, [("AAPL", 0.6), ("AAPL", 0.6)], [("AAPL", 10_000)],
                 {"AAPL": 10_000_000}, 0, 2, 120_000, id="listed-twice-planned-twice"),
    pytest.param(100_000_000, {"no_trade_band_bps": 50.0}, [("A", 0.005)], [("A", 100)],
                 {}, 100_000_000, 0, 0, id="band-drift-equal-left-alone"),
    pytest.param(100_000_000, {"no_trade_band_bps": 50.0}, [("A", 0.00500001)], [("A", 100)],
                 {"A": 5_000_000_000}, 99_500_000, 1, 500_000, id="band-drift-above-traded"),
    pytest.param(10_000_000, {"max_trades_per_rebalance": 1}, [("A", 0.1), ("B", 0.2)],
                 [("A", 10_000), ("B", 10_000)], {"B": 200_000_000}, 8_000_000, 1, 2_000_000, id="cap-largest-drift"),
    pytest.param(10_000_000, {"max_trades_per_rebalance": 1}, [("B", 0.1), ("A", 0.1)],
                 [("A", 10_000), ("B", 10_000)], {"A": 100_000_000}, 9_000_000, 1, 1_000_000,
                 id="cap-equal-drift-first-symbol"),
    pytest.param(10_000_000, {"max_trades_per_rebalance": 0}, [("A", 0.1)], [("A", 10_000)],
                 {}, 10_000_000, 0, 0, id="cap-zero-admits-nothing"),
    pytest.param(10_000_000, {"max_rebalance_notional": 1_000_000}, [("A", 0.08), ("B", 0.08)],
                 [("A", 10_000), ("B", 10_000)], {"A": 80_000_000, "B": 20_000_000}, 9_000_000, 2, 1_000_000,
                 id="notional-cap-truncates-second"),
    pytest.param(10_000_000, {"max_rebalance_notional": 1_000_000, "min_order_value": 300_000},
                 [("A", 0.08), ("B", 0.08)], [("A", 10_000), ("B", 10_000)],
                 {"A": 80_000_000}, 9_200_000, 1, 800_000, id="truncated-below-minimum-ends-admission"),
    pytest.param(10_000_000, {"max_order_value": 250_000}, [("A", 0.1)], [("A", 10_000)],
                 {"A": 25_000_000}, 9_750_000, 1, 250_000, id="max-order-value-truncates"),
    pytest.param(10_000_000, {"max_order_value": 5_000}, [("A", 0.1)], [("A", 10_000)],
                 {}, 10_000_000, 0, 0, id="max-order-value-below-one-step-skips"),
    pytest.param(10_000_000, {"min_order_value": 1_000_001}, [("A", 0.1)], [("A", 10_000)],
                 {}, 10_000_000, 0, 0, id="min-order-value-skips"),
    pytest.param(0, {}, [("A", 0.5)], [("A", 10_000)], {}, 0, 0, 0, id="zero-equity-no-op"),
    pytest.param(-10, {}, [("A", 0.5)], [("A", 10_000)], {}, -10, 0, 0, id="negative-equity-no-op"),
]


@pytest.mark.parametrize("cash, settings, targets, prices, held, cash_after, count, notional", REBALANCES)
def test_rebalance_simple(cash, settings, targets, prices, held, cash_after, count, notional):
    p = tessarin.Portfolio(cash, ZERO, **settings)
    p.rebalance_simple(targets, prices)
    assert holdings(p) == held
    assert p.cash == cash_after
    assert (p.last_rebalance_order_count, p.last_rebalance_notional) == (count, notional)


def bought(cash=1_000_000, symbols=(("A", 0.5, 10_000),), **settings):
    p = tessarin.Portfolio(cash, ZERO, **settings)
    p.rebalance_simple([(s, w) for s, w, _ in symbols], [(s, px) for s, _, px in symbols])
    return p


def test_zero_weight_and_missing_targets_close_out():
    p = bought(symbols=(("A", 0.3, 10_000), ("B", 0.3, 10_000), ("C", 0.3, 10_000)))
    p.rebalance_simple([("A", 0.0)], [("A", 10_000), ("B", 11_000)])
    # C has no price, so it stays held; A (weight 0) and B (not a target) are sold.
    assert holdings(p) == {"A": 0, "B": 0, "C": 30_000_000}
    assert p.position("B").realized_pnl == 30_000
    assert p.last_rebalance_order_count == 2


def test_close_out_sells_the_whole_position_not_rounded_to_the_step():
    p = bought(cash=15_000, symbols=(("A", 1.0, 10_000),), quantity_step=1)
    assert holdings(p) == {"A": 1_500_000}
    p.quantity_step = 1_000_000
    p.rebalance_simple([], [("A", 10_000)])
    assert holdings(p) == {"A": 0}
    assert p.cash == 15_000


def test_buy_listed_before_a_sale_sees_the_cash_before_it():
    p = bought(cash=100_000, symbols=(("A", 1.0, 10_000),))
    assert p.cash == 0
    p.rebalance_simple([("B", 0.5), ("A", 0.5)], [("A", 10_000), ("B", 10_000)])
    assert holdings(p) == {"A": 5_000_000}
    assert p.cash == 50_000
    assert p.last_rebalance_order_count == 2


def test_buy_beyond_cash_is_cut_to_the_largest_affordable_step():
    # 10 shares cost 100_000 + 100 commission; 9 cost 90_090.
    p = tessarin.Portfolio(100_000, tessarin.CostModel(10.0))
    p.rebalance_simple([("A", 1.0)], [("A", 10_000)])
    assert holdings(p) == {"A": 9_000_000}
    assert p.cash == 100_000 - 90_090
    # The plan is described before the cash check.
    assert p.last_rebalance_notional == 100_000


def test_slippage_moves_fill_prices():
    p = tessarin.Portfolio(1_000_000, tessarin.CostModel(0.0, 50.0))
    p.rebalance_simple([("A", 0.5)], [("A", 10_000)])
    assert p.position("A").avg_entry_price == 10_050
    p.rebalance_simple([], [("A", 10_000)])
    assert p.position("A").realized_pnl == 50 * (9_950 - 10_050)


def test_commission_with_minimum_is_charged_to_cash():
    p = tessarin.Portfolio(1_000_000, tessarin.CostModel(1.0, 0.0, 100))
    p.rebalance_simple([("A", 0.5)], [("A", 10_000)])
    assert p.cash == 1_000_000 - 500_000 - 100
    assert p.position("A").total_cost == 500_000


def test_zero_equity_resets_the_rebalance_statistics():
    p = bought(cash=100_000, symbols=(("A", 1.0, 10_000),))
    assert p.last_rebalance_order_count == 1
    p.rebalance_simple([("A", 0.5)], [("A", 0)])
    assert (p.last_rebalance_order_count, p.last_rebalance_notional) == (0, 0)
    assert holdings(p) == {"A": 10_000_000}


# ---- valuation and history ----------------------------------------------------------

def test_valuation_of_open_positions():
    p = bought(symbols=(("B", 0.25, 10_000), ("A", 0.25, 5_000)))
    prices = [("A", 6_000), ("B", 10_000)]
    assert p.total_equity(prices) == 500_000 + 300_000 + 250_000
    assert p.current_weights(prices) == [("A", 300_000 / 1_050_000), ("B", 250_000 / 1_050_000)]
    assert p.current_weights([("A", 6_000)]) == [("A", 300_000 / 800_000), ("B", 0.0)]
    assert list(p.positions()) == ["A", "B"]
    assert p.snapshot(prices) == {
        "cash": 500_000, "equity": 1_050_000, "num_positions": 2, "total_realized_pnl": 0,
        "weights": {"A": 300_000 / 1_050_000, "B": 250_000 / 1_050_000},
    }
    assert list(p.snapshot(prices)) == ["cash", "equity", "num_positions", "total_realized_pnl", "weights"]


def test_weights_are_empty_at_zero_equity_and_flip_sign_when_negative():
    p = bought(cash=100_000, symbols=(("A", 1.0, 10_000),))
    assert p.current_weights([("A", 0)]) == []
    short = tessarin.Portfolio(10_000, ZERO)
    short.rebalance_simple([("A", -1.0)], [("A", 10_000)])
    assert short.total_equity([("A", 30_000)]) == -10_000
    assert short.current_weights([("A", 30_000)]) == [("A", 3.0)]


def test_snapshot_counts_closed_positions_realized_pnl():
    p = bought(symbols=(("A", 0.5, 10_000),))
    p.rebalance_simple([], [("A", 12_000)])
    s = p.snapshot([("A", 12_000)])
    assert (s["num_positions"], s["total_realized_pnl"], s["weights"]) == (0, 100_000, {})
    assert list(p.positions()) == ["A"]


@pytest.mark.parametrize("steps, returns, curve", [
    ([[("A", 10_000)]], [0.0], [100_000_000, 100_000_000]),
    ([[]], [-0.05], [100_000_000, 95_000_000]),
    ([[("A", 10_000)], [("A", 12_000)]], [0.0, 0.01], [100_000_000, 100_000_000, 101_000_000]),
])
def test_record_return(steps, returns, curve):
    p = tessarin.Portfolio(100_000_000, ZERO)
    p.rebalance_simple([("A", 0.05)], [("A", 10_000)])
    for prices in steps:
        p.record_return(prices)
    assert p.returns() == returns
    assert p.equity_curve() == curve


def test_record_return_skips_leading_periods_without_positive_equity():
    p = tessarin.Portfolio(0, ZERO)
    p.record_return([])
    assert (p.returns(), p.equity_curve()) == ([], [0, 0])
    empty = tessarin.Portfolio(-5, ZERO)
    empty.record_return([])
    assert empty.returns() == []


def test_portfolio_metrics_use_the_return_history():
    p = bought(symbols=(("A", 1.0, 10_000),))
    for price in [10_100, 9_999, 10_200]:
        p.record_return([("A", price)])
    expected = tessarin.py_compute_metrics(p.returns(), 12.0, 0.001)
    got = p.compute_metrics(12.0, 0.001)
    assert (got.sharpe, got.total_return, got.num_periods) == (expected.sharpe, expected.total_return, 3)


# ---- rebalance_lob ------------------------------------------------------------------

def book(bid=9_990, ask=10_010, quantity=1_000, symbol="AAPL"):
    mx = tessarin.MultiExchange()
    if bid is not None:
        mx.submit_limit(symbol, "buy", bid, quantity)
    if ask is not None:
        mx.submit_limit(symbol, "sell", ask, quantity)
    return mx


def test_rebalance_lob_buys_whole_shares_at_the_trade_prices():
    mx = book()
    p = tessarin.Portfolio(1_000_000, ZERO)
    p.rebalance_lob([("AAPL", 0.5)], mx)
    # Mid 10_000: 500_000 / 10_000 = 50 shares, filled at the ask.
    assert holdings(p) == {"AAPL": 50_000_000}
    assert p.cash == 1_000_000 - 50 * 10_010
    assert mx.get_or_create("AAPL").best_bid_ask() == (9_990, 10_010)
    assert mx.get_or_create("AAPL").depth(1).asks[0].quantity == 950
    # Close-out of a symbol that is no longer a target, at the bid.
    p.rebalance_lob([], mx)
    assert holdings(p) == {"AAPL": 0}
    assert p.cash == 1_000_000 - 50 * 10_010 + 50 * 9_990
    assert p.last_rebalance_order_count == 0


@pytest.mark.parametrize("bid, ask, shares", [
    (9_000, 11_001, 50),   # mid 9_000 + 2_001 / 2 = 10_000
    (None, 11_000, 45),    # only the ask prices the symbol
])
def test_rebalance_lob_prices_from_the_mid_or_the_one_side(bid, ask, shares):
    p = tessarin.Portfolio(1_000_000, ZERO)
    p.rebalance_lob([("AAPL", 0.5)], book(bid, ask))
    assert p.position("AAPL").quantity_whole == shares
    assert p.position("AAPL").avg_entry_price == ask


def test_rebalance_lob_sells_a_fraction_below_one_share_with_an_empty_buy():
    p = tessarin.Portfolio(15_000, ZERO, quantity_step=1)
    p.rebalance_simple([("AAPL", 0.5)], [("AAPL", 10_000)])
    assert holdings(p) == {"AAPL": 750_000}
    mx = book()
    p.rebalance_lob([], mx)
    assert holdings(p) == {"AAPL": 750_000}
    assert mx.get_or_create("AAPL").trades() == []


def test_rebalance_lob_skips_an_empty_book():
    mx = book(None, None)
    mx.get_or_create("AAPL")
    p = tessarin.Portfolio(1_000_000, ZERO)
    p.rebalance_lob([("AAPL", 0.5)], mx)
    assert p.positions() == {}
    assert p.cash == 1_000_000


def test_rebalance_lob_fills_within_cash_after_the_book_matched():
    mx = book(ask=10_000)
    p = tessarin.Portfolio(1_000_000, tessarin.CostModel(100.0))
    p.rebalance_lob([("AAPL", 1.0)], mx)
    # The book sold 100 shares; with 1% commission only 99 fit in the cash.
    assert mx.get_or_create("AAPL").depth(1).asks[0].quantity == 900
    assert p.position("AAPL").quantity_whole == 99
