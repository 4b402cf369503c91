"""Invariants of the portfolio's integer accounting, checked on random
portfolios, prices and rebalances."""

import math

from hypothesis import given, settings
from hypothesis import strategies as st

import tessarin

SYMBOLS = ["A", "B", "C", "D"]

prices = st.fixed_dictionaries({s: st.integers(1, 10**7) for s in SYMBOLS})
weights = st.lists(st.tuples(st.sampled_from(SYMBOLS), st.floats(-1.5, 1.5)), max_size=5)
cash = st.integers(0, 10**12)
steps = st.sampled_from([1, 1_000, 1_000_000])
costs = st.builds(tessarin.CostModel, st.floats(0, 100), st.floats(0, 100), st.integers(0, 10_000))


def price_list(table):
    return list(table.items())


def rebalanced(initial, step, rounds, cost=None):
    p = tessarin.Portfolio(initial, cost or tessarin.CostModel.zero(), quantity_step=step)
    for targets, table in rounds:
        p.rebalance_simple(targets, price_list(table))
        yield p, targets, table


rounds = st.lists(st.tuples(weights, prices), min_size=1, max_size=4)


# Away from the 64-bit limits: prices within a factor 100 and two earlier rounds
# keep every quantity and value below 2**61, so nothing saturates.
modest_prices = st.fixed_dictionaries({s: st.integers(1_000, 100_000) for s in SYMBOLS})
modest_rounds = st.lists(st.tuples(weights, modest_prices), min_size=1, max_size=2)


@settings(max_examples=300, deadline=None)
@given(st.integers(0, 10**9), steps, modest_rounds, weights, modest_prices)
def test_zero_cost_rebalance_keeps_equity_within_a_cent_per_order(initial, step, history, targets, table):
    p = tessarin.Portfolio(initial, tessarin.CostModel.zero(), quantity_step=step)
    for old_targets, old_table in history:
        p.rebalance_simple(old_targets, price_list(old_table))
    before = p.total_equity(price_list(table))
    p.rebalance_simple(targets, price_list(table))
    after = p.total_equity(price_list(table))
    assert abs(after - before) <= p.last_rebalance_order_count


@settings(max_examples=200, deadline=None)
@given(cash, steps, rounds, costs)
def test_cash_never_goes_negative(initial, step, history, cost):
    for p, _, _ in rebalanced(initial, step, history, cost):
        assert p.cash >= 0


def consistent(pos):
    q, avg, basis = pos.quantity_micro, pos.avg_entry_price, pos.total_cost
    if q == 0:
        return avg == 0 and basis == 0

    def trunc_div(a, b):
        return abs(a) // abs(b) * (1 if (a >= 0) == (b >= 0) else -1)

    # After adding or reducing the average follows from the basis; right after
    # opening or flipping the basis follows from the average (the fill price).
    return avg == trunc_div(basis * 1_000_000, q) or basis == trunc_div(q * avg, 1_000_000)


@settings(max_examples=200, deadline=None)
@given(cash, st.sampled_from([1, 1_000]), rounds, costs)
def test_average_entry_follows_the_cost_basis(initial, step, history, cost):
    for p, _, _ in rebalanced(initial, step, history, cost):
        for pos in p.positions().values():
            assert consistent(pos), pos


def persisted(p):
    return (p.cash, p.returns(), p.equity_curve(),
            {s: (x.symbol, x.quantity_micro, x.avg_entry_price, x.realized_pnl, x.total_cost)
             for s, x in p.positions().items()},
            p.quantity_step, p.min_order_value, p.max_order_value, p.no_trade_band_bps,
            p.max_trades_per_rebalance, p.max_rebalance_notional)


finite = st.floats(allow_nan=False, allow_infinity=False)


@settings(max_examples=100, deadline=None)
@given(st.integers(-10**15, 10**15), rounds, st.builds(tessarin.CostModel, finite, finite, st.integers(-2**63, 2**63 - 1)),
       st.integers(0, 2**63 - 1), finite.filter(lambda x: x >= 0), st.none() | st.integers(0, 2**64 - 1))
def test_save_then_load_reproduces_every_persisted_field(tmp_path_factory, initial, history, cost, limit, band,
                                                         cap):
    p = tessarin.Portfolio(initial, cost, min_order_value=limit, max_order_value=limit, no_trade_band_bps=band,
                           max_rebalance_notional=limit)
    for targets, table in history:
        p.rebalance_simple(targets, price_list(table))
        p.record_return(price_list(table))
    p.max_trades_per_rebalance = cap
    path = tmp_path_factory.mktemp("file") / "p.json"
    p.save_json(str(path))
    q = tessarin.Portfolio.load_json(str(path))
    assert persisted(q) == persisted(p)
    # The cost model has no attributes: its saved text stands for it.
    q.save_json(str(path.with_name("q.json")))
    assert path.with_name("q.json").read_text() == path.read_text()
    assert all(math.copysign(1, a) == math.copysign(1, b) for a, b in zip(q.returns(), p.returns()))
    assert repr(q.compute_metrics(252.0, 0.0)) == repr(p.compute_metrics(252.0, 0.0))
