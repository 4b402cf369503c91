"""The pre-trade RiskEngine: configuration, single-order and batch reports."""

import inspect
import math

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import tessarin

I64_MAX = 2**63 - 1
I64_MIN = -(2**63)
U64_MAX = 2**64 - 1


def statuses(report):
    return [(line["name"], line["status"]) for line in report]


def line(report, name):
    matches = [entry for entry in report if entry["name"] == name]
    assert len(matches) == 1, report
    return matches[0]


# ---- class surface ----------------------------------------------------------------------


def test_signatures_and_repr():
    assert tessarin.RiskEngine.__text_signature__ == (
        "(max_position_pct=0.25, max_leverage=1.5, max_drawdown_pct=0.20, allow_short=True, "
        "max_short_pct=0.30, max_trade_usd=100000.0, max_order_value_cents=10000000, "
        "max_batch_value_cents=100000000)"
    )
    assert tessarin.RiskEngine.check_order.__text_signature__ == (
        "($self, symbol, side, quantity, price_cents, equity_cents, positions)"
    )
    assert tessarin.RiskEngine.check_batch.__text_signature__ == (
        "($self, orders, equity_cents, positions, target_weights)"
    )
    assert str(inspect.signature(tessarin.RiskEngine)).startswith("(max_position_pct=0.25, max_leverage=1.5,")
    assert repr(tessarin.RiskEngine()) == "RiskEngine(max_position_pct=0.25, max_leverage=1.5, allow_short=true)"
    engine = tessarin.RiskEngine(max_position_pct=1.0, max_leverage=2, allow_short=False)
    assert repr(engine) == "RiskEngine(max_position_pct=1, max_leverage=2, allow_short=false)"
    assert [n for n in vars(tessarin.RiskEngine) if not n.startswith("__")] == ["check_order", "check_batch"]


def test_report_lines_are_dicts_with_keys_in_order():
    report = tessarin.RiskEngine().check_order("AAPL", "buy", 100, 15000, 10_000_000, [("AAPL", 50)])
    assert report == [
        {"name": "Max order value", "status": "PASS", "detail": "$15000 <= $100000 max_order_value_cents"},
        {"name": "Max position", "status": "PASS", "detail": "22.5% (AAPL) <= 25.0% limit"},
        {"name": "Order size", "status": "PASS", "detail": "$15000.00 <= $100000.00 max"},
    ]
    assert all(list(entry) == ["name", "status", "detail"] for entry in report)


# ---- configuration ------------------------------------------------------------------------

NAN = float("nan")
INF = float("inf")


@pytest.mark.parametrize(
    "kwargs, message",
    [
        ({"max_position_pct": 1.5}, "max_position_pct must be in (0, 1], got 1.5"),
        ({"max_position_pct": 0.0}, "max_position_pct must be in (0, 1], got 0"),
        ({"max_position_pct": NAN}, "max_position_pct must be in (0, 1], got NaN"),
        ({"max_leverage": 0.5}, "max_leverage must be >= 1.0 and finite, got 0.5"),
        ({"max_leverage": INF}, "max_leverage must be >= 1.0 and finite, got inf"),
        ({"max_drawdown_pct": -0.1}, "max_drawdown_pct must be in [0, 1], got -0.1"),
        ({"max_drawdown_pct": 1.25}, "max_drawdown_pct must be in [0, 1], got 1.25"),
        ({"max_short_pct": -INF}, "max_short_pct must be >= 0 and finite, got -inf"),
        ({"max_order_value_cents": -1}, "max_order_value_cents must be >= 0, got -1"),
        ({"max_batch_value_cents": I64_MIN}, f"max_batch_value_cents must be >= 0, got {I64_MIN}"),
        ({"max_trade_usd": NAN}, "max_trade_usd must be >= 0 and finite, got NaN"),
        ({"max_trade_usd": -1e-300}, "max_trade_usd must be >= 0 and finite, got -0." + "0" * 299 + "1"),
        # Only the first broken rule is reported, in table order.
        ({"max_position_pct": 2.0, "max_leverage": 0.0}, "max_position_pct must be in (0, 1], got 2"),
        ({"max_leverage": 0.0, "max_drawdown_pct": 5.0}, "max_leverage must be >= 1.0 and finite, got 0"),
        ({"max_drawdown_pct": 5.0, "max_short_pct": -1.0}, "max_drawdown_pct must be in [0, 1], got 5"),
        ({"max_short_pct": -1.0, "max_order_value_cents": -1}, "max_short_pct must be >= 0 and finite, got -1"),
        ({"max_order_value_cents": -1, "max_batch_value_cents": -2}, "max_order_value_cents must be >= 0, got -1"),
        ({"max_batch_value_cents": -2, "max_trade_usd": -1.0}, "max_batch_value_cents must be >= 0, got -2"),
    ],
)
def test_invalid_configuration(kwargs, message):
    with pytest.raises(ValueError) as info:
        tessarin.RiskEngine(**kwargs)
    assert str(info.value) == "invalid RiskConfig: " + message


@pytest.mark.parametrize(
    "kwargs",
    [
        {"max_drawdown_pct": -0.0},
        {"max_position_pct": 1.0, "max_leverage": 1.0, "max_drawdown_pct": 1.0},
        {"max_short_pct": 0.0, "max_trade_usd": 0.0, "max_order_value_cents": 0, "max_batch_value_cents": 0},
        {"max_leverage": 3, "max_position_pct": 1},  # ints are accepted for the float limits
    ],
)
def test_valid_edge_configurations(kwargs):
    tessarin.RiskEngine(**kwargs)


@pytest.mark.parametrize(
    "kwargs, exc, message",
    [
        ({"allow_short": 1}, TypeError, "argument 'allow_short': expected bool, got int"),
        ({"max_leverage": "2"}, TypeError, None),
        ({"max_order_value_cents": 1.5}, TypeError, None),
        ({"max_order_value_cents": 2**63}, OverflowError, None),
        ({"bogus": 1}, TypeError, None),
    ],
)
def test_constructor_argument_types(kwargs, exc, message):
    with pytest.raises(exc) as info:
        tessarin.RiskEngine(**kwargs)
    if message:
        assert str(info.value) == message


# ---- single order ---------------------------------------------------------------------------

E = 10_000_000  # $100,000 of equity


@pytest.mark.parametrize(
    "engine_kwargs, call, expected",
    [
        # The first entry of a symbol counts; other symbols are ignored.
        ({}, ("AAPL", "buy", 10, 10000, E, [("MSFT", 999), ("AAPL", 100), ("AAPL", 5000)]),
         {"Max position": ("PASS", "11.0% (AAPL) <= 25.0% limit")}),
        ({}, ("AAPL", "buy", 10, 10000, E, [("MSFT", 999)]),
         {"Max position": ("PASS", "1.0% (AAPL) <= 25.0% limit")}),
        ({}, ("AAPL", "sell", 300, 10000, E, []),
         {"Max position": ("FAIL", "30.0% (AAPL) > 25.0% limit")}),
        # Zero or negative equity gives a weight of 0.
        ({}, ("AAPL", "buy", 10**6, 10000, 0, []),
         {"Max position": ("PASS", "0.0% (AAPL) <= 25.0% limit")}),
        ({}, ("AAPL", "buy", 10**6, 10000, -5, []),
         {"Max position": ("PASS", "0.0% (AAPL) <= 25.0% limit")}),
        # A limit of 0 disables the value check and shows $0.
        ({"max_order_value_cents": 0}, ("AAPL", "buy", 10**9, 10**6, E, []),
         {"Max order value": ("PASS", "$10000000000000 <= $0 max_order_value_cents")}),
        ({}, ("AAPL", "buy", 1, 10000001, E, []),
         {"Max order value": ("FAIL", "$100000 > $100000 max_order_value_cents")}),
        ({}, ("AAPL", "buy", 1, 10000000, E, []),
         {"Max order value": ("PASS", "$100000 <= $100000 max_order_value_cents")}),
        # Exactly max_trade_usd x 100 cents passes; one cent more warns.
        ({}, ("X", "b", 1, 10_000_000, E, []), {"Order size": ("PASS", "$100000.00 <= $100000.00 max")}),
        ({}, ("X", "B", 1, 10_000_001, E, []), {"Order size": ("WARN", "$100000.01 > $100000.00 max")}),
        ({"max_trade_usd": 0.005}, ("X", "buy", 1, 0, E, []), {"Order size": ("PASS", "$0.00 <= $0.01 max")}),
        # Half to even on the exact value: 0.125 -> 0.12, 0.375 -> 0.38.
        ({"max_trade_usd": 0.125}, ("X", "buy", 1, 0, E, []), {"Order size": ("PASS", "$0.00 <= $0.12 max")}),
        ({"max_trade_usd": 0.375}, ("X", "buy", 1, 0, E, []), {"Order size": ("PASS", "$0.00 <= $0.38 max")}),
        # A negative price gives a negative value and a negative zero weight.
        ({}, ("X", "sell", 1, -1, E, []), {"Max order value": ("PASS", "$-0 <= $100000 max_order_value_cents"),
                                          "Max position": ("PASS", "-0.0% (X) <= 25.0% limit")}),
        # Cap below 1 cent (0.001 x 100 truncates to 0): a value of 1 cent warns.
        ({"max_trade_usd": 0.001}, ("X", "buy", 1, 1, E, []), {"Order size": ("WARN", "$0.01 > $0.00 max")}),
    ],
)
def test_check_order_lines(engine_kwargs, call, expected):
    report = tessarin.RiskEngine(**engine_kwargs).check_order(*call)
    for name, (status, detail) in expected.items():
        assert line(report, name) == {"name": name, "status": status, "detail": detail}


@pytest.mark.parametrize(
    "allow_short, side, held, quantity, has_short_line",
    [
        (False, "sell", 100, 100, False),  # flattens exactly
        (False, "sell", 100, 101, True),
        (False, "SELL", 0, 1, True),
        (False, "buy", -500, 10, False),  # a buy never adds the line
        (True, "sell", 0, 1000, False),
    ],
)
def test_check_order_short_selling(allow_short, side, held, quantity, has_short_line):
    report = tessarin.RiskEngine(allow_short=allow_short).check_order("X", side, quantity, 100, E, [("X", held)])
    names = [entry["name"] for entry in report]
    assert names[:3] == ["Max order value", "Max position", "Order size"]
    if has_short_line:
        assert report[3:] == [{"name": "Short selling", "status": "FAIL", "detail": "short selling not allowed"}]
    else:
        assert len(report) == 3


def test_check_order_saturates_instead_of_wrapping():
    report = tessarin.RiskEngine().check_order("X", "buy", U64_MAX, I64_MAX, 1, [])
    assert statuses(report) == [("Max order value", "FAIL"), ("Max position", "FAIL"), ("Order size", "WARN")]
    assert report[0]["detail"] == "$92233720368547760 > $100000 max_order_value_cents"


@pytest.mark.parametrize(
    "args, exc, message",
    [
        (("ABCDEFGHI", "buy", 1, 1, 1, []), ValueError, "Symbol 'ABCDEFGHI' exceeds 8 bytes. Use a shorter symbol."),
        (("X", "short", 1, 1, 1, []), ValueError, "Invalid side 'short'. Use 'buy' or 'sell'."),
        (("X", " buy", 1, 1, 1, []), ValueError, "Invalid side ' buy'. Use 'buy' or 'sell'."),
        # The symbol is parsed before the side.
        (("ABCDEFGHI", "short", 1, 1, 1, []), ValueError, "Symbol 'ABCDEFGHI' exceeds 8 bytes. Use a shorter symbol."),
        (("X", "buy", -1, 1, 1, []), OverflowError, None),
        (("X", "buy", 1, 2**63, 1, []), OverflowError, None),
        (("X", "buy", 1, 1, 1, [("ABCDEFGHIJ", 1)]), ValueError,
         "Symbol 'ABCDEFGHIJ' exceeds 8 bytes. Use a shorter symbol."),
        (("X", "buy", 1, 1, 1, [("A", 1.5)]), TypeError, None),
        (("X", "buy", 1, 1, 1, [("A",)]), TypeError, None),
        (("X", "buy", 1, 1, 1, "AB"), TypeError, None),
        ((1, "buy", 1, 1, 1, []), TypeError, "argument 'symbol': expected str, got int"),
    ],
)
def test_check_order_argument_errors(args, exc, message):
    with pytest.raises(exc) as info:
        tessarin.RiskEngine().check_order(*args)
    if message:
        assert str(info.value) == message


# ---- batch ------------------------------------------------------------------------------------


def test_batch_report_with_no_orders_and_no_targets():
    report = tessarin.RiskEngine().check_batch([], E, [], [])
    assert report == [
        {"name": "Max position", "status": "PASS", "detail": "0.0% (?) <= 25.0% limit"},
        {"name": "Leverage", "status": "PASS", "detail": "0.00x <= 1.50x limit"},
        {"name": "Short exposure", "status": "PASS", "detail": "0.0% <= 30.0% limit"},
        {"name": "Order count", "status": "PASS", "detail": "0 orders"},
        {"name": "Weight allocation", "status": "PASS", "detail": "-0.0% long, -0.0% short, 100.0% cash"},
    ]


@pytest.mark.parametrize("equity", [0, -1])
def test_batch_without_positive_equity_is_infinitely_levered(equity):
    report = tessarin.RiskEngine().check_batch([("A", "buy", 1, 1)], equity, [], [])
    assert line(report, "Leverage") == {"name": "Leverage", "status": "FAIL", "detail": "infx > 1.50x limit"}
    assert line(report, "Short exposure")["detail"] == "inf% > 30.0% limit"
    assert line(report, "Short exposure")["status"] == "FAIL"


def test_batch_full_report_order():
    engine = tessarin.RiskEngine(max_order_value_cents=1_000_000, max_batch_value_cents=1_500_000,
                                 max_trade_usd=5_000.0)
    orders = [("A", "buy", 100, 9_000), ("B", "sell", 200, 6_000), ("C", "buy", 10, 100)]
    report = engine.check_batch(orders, E, [("B", 50)], [("A", 0.2), ("B", -0.3), ("C", 0.3)])
    assert report == [
        {"name": "Max position", "status": "FAIL", "detail": "30.0% (B) > 25.0% limit"},
        # |100| x 9000 + |-150| x 6000 + |10| x 100 = 1,801,000 cents over 10,000,000.
        {"name": "Leverage", "status": "PASS", "detail": "0.18x <= 1.50x limit"},
        {"name": "Short exposure", "status": "PASS", "detail": "9.0% <= 30.0% limit"},
        {"name": "Max order value", "status": "FAIL", "detail": "B: $12000 > $10000 max_order_value_cents"},
        {"name": "Max batch value", "status": "FAIL", "detail": "$21010 > $15000 max_batch_value_cents"},
        {"name": "Max trade size", "status": "WARN", "detail": "A: $9000 > $5000 max_trade_usd"},
        {"name": "Max trade size", "status": "WARN", "detail": "B: $12000 > $5000 max_trade_usd"},
        {"name": "Order count", "status": "PASS", "detail": "3 orders"},
        {"name": "Weight allocation", "status": "PASS", "detail": "50.0% long, 30.0% short, 50.0% cash"},
    ]


@pytest.mark.parametrize(
    "orders, positions, short_line",
    [
        # A sell leaving a position negative while shorting is off.
        ([("A", "sell", 10, 100)], [], ("Short selling", "FAIL", "short selling not allowed")),
        # Any negative post-trade entry counts, even one the batch does not trade.
        ([("A", "sell", 1, 100)], [("A", 5), ("Z", -3)], ("Short selling", "FAIL", "short selling not allowed")),
        # Only buys: never "Short selling", even with a negative position left.
        ([("A", "buy", 1, 100)], [("A", -50)], ("Short exposure", "FAIL", "49.0% > 30.0% limit")),
    ],
)
def test_batch_short_line(orders, positions, short_line):
    report = tessarin.RiskEngine(allow_short=False).check_batch(orders, 10_000, positions, [])
    name, status, detail = short_line
    assert report[2] == {"name": name, "status": status, "detail": detail}


def test_batch_untraded_positions_count_as_zero():
    report = tessarin.RiskEngine().check_batch([("A", "buy", 1, 100)], 10_000, [("Z", -10**12), ("A", 0)], [])
    assert line(report, "Leverage")["detail"] == "0.01x <= 1.50x limit"
    assert line(report, "Short exposure")["detail"] == "0.0% <= 30.0% limit"


def test_batch_later_duplicate_position_replaces_and_last_price_wins():
    orders = [("A", "buy", 10, 100), ("A", "buy", 10, 300)]
    report = tessarin.RiskEngine().check_batch(orders, 10_000, [("A", 1000), ("A", -20)], [])
    # (-20 + 20) x 300 = 0
    assert line(report, "Leverage")["detail"] == "0.00x <= 1.50x limit"


def test_batch_target_weight_scan_and_allocation_duplicates():
    targets = [("A", 0.1), ("B", -0.4), ("C", 0.4), ("A", 0.5), ("A", 0.2)]
    report = tessarin.RiskEngine().check_batch([], E, [], targets)
    # The scan sees every entry (A at 0.5 wins); the sums see only the last A.
    assert report[0]["detail"] == "50.0% (A) > 25.0% limit"
    assert report[-1]["detail"] == "60.0% long, 40.0% short, 40.0% cash"


@pytest.mark.parametrize(
    "targets, status, detail",
    [
        # A NaN weight takes over the maximum, and any later weight takes it back.
        ([("A", 0.9), ("N", NAN)], "FAIL", "NaN% (N) > 25.0% limit"),
        ([("A", 0.9), ("N", NAN), ("B", 0.1)], "PASS", "10.0% (B) <= 25.0% limit"),
        # The first of equal maxima wins.
        ([("A", -0.2), ("B", 0.2)], "PASS", "20.0% (A) <= 25.0% limit"),
    ],
)
def test_batch_max_weight_scan(targets, status, detail):
    report = tessarin.RiskEngine().check_batch([], E, [], targets)
    assert report[0] == {"name": "Max position", "status": status, "detail": detail}


@pytest.mark.parametrize(
    "orders, equity, positions, targets, exc, message",
    [
        ([("A", "hold", 1, 1)], E, [("TOOLONGSYM", 1)], [], ValueError, "Invalid side 'hold'. Use 'buy' or 'sell'."),
        # Orders are converted before positions, positions before targets.
        ([("A", "buy", 1, 1)], E, [("TOOLONGSYM", 1)], [("TOOLONGSYM2", 0.1)], ValueError,
         "Symbol 'TOOLONGSYM' exceeds 8 bytes. Use a shorter symbol."),
        ([("A", "buy", 1, 1)], E, [], [("A", "0.1")], TypeError, None),
        ([("A", "buy", -1, 1)], E, [], [], OverflowError, None),
        ([("A", "buy", 1)], E, [], [], TypeError, None),
    ],
)
def test_batch_argument_errors(orders, equity, positions, targets, exc, message):
    with pytest.raises(exc) as info:
        tessarin.RiskEngine().check_batch(orders, equity, positions, targets)
    if message:
        assert str(info.value) == message


# ---- batch against a reference model --------------------------------------------------------


def sat(v):
    return max(I64_MIN, min(I64_MAX, v))


def fmt(value, decimals):
    if math.isnan(value):
        return "NaN"
    if math.isinf(value):
        return "inf" if value > 0 else "-inf"
    return f"{value:.{decimals}f}"


def model_batch(cfg, orders, equity, positions, targets):
    """A deliberately plain restatement of the batch checks: unbounded ints clamped to
    64 bits, and amounts turned into floats before they are divided."""
    word = lambda bad: ">" if bad else "<="  # noqa: E731
    report = []
    maximum, top = 0.0, "?"
    for s, w in targets:
        if not abs(w) <= maximum:
            maximum, top = abs(w), s
    bad = not maximum <= cfg["max_position_pct"]
    report.append(("Max position", "FAIL" if bad else "PASS",
                   f"{fmt(maximum * 100, 1)}% ({top}) {word(bad)} {fmt(cfg['max_position_pct'] * 100, 1)}% limit"))
    held, price = {}, {}
    for s, q in positions:
        held[s] = q
    for s, side, q, p in orders:
        q = min(q, I64_MAX)
        held[s] = sat(held.get(s, 0) + (q if side == "buy" else -q))
        price[s] = p
    gross = short = 0
    for s, q in held.items():
        amount = sat(min(abs(q), I64_MAX) * min(abs(price.get(s, 0)), I64_MAX))
        gross = sat(gross + amount)
        if q < 0:
            short = sat(short + amount)
    ratio = lambda x: float(x) / float(equity) if equity >= 1 else math.inf  # noqa: E731
    lev = ratio(gross)
    bad = lev > cfg["max_leverage"]
    report.append(("Leverage", "FAIL" if bad else "PASS",
                   f"{fmt(lev, 2)}x {word(bad)} {fmt(cfg['max_leverage'], 2)}x limit"))
    if (any(o[1] == "sell" for o in orders) and not cfg["allow_short"] and any(q < 0 for q in held.values())):
        report.append(("Short selling", "FAIL", "short selling not allowed"))
    else:
        frac = ratio(short)
        bad = frac > cfg["max_short_pct"]
        report.append(("Short exposure", "FAIL" if bad else "PASS",
                       f"{fmt(frac * 100, 1)}% {word(bad)} {fmt(cfg['max_short_pct'] * 100, 1)}% limit"))
    values = [sat(min(q, I64_MAX) * abs(p)) for _, _, q, p in orders]
    total = 0
    for v in values:
        total = sat(total + v)
    limit = cfg["max_order_value_cents"]
    for (s, *_), v in zip(orders, values):
        if limit > 0 and v > limit:
            report.append(("Max order value", "FAIL", f"{s}: ${fmt(float(v) / 100, 0)} > ${fmt(float(limit) / 100, 0)} max_order_value_cents"))
    blimit = cfg["max_batch_value_cents"]
    if blimit > 0 and total > blimit:
        report.append(("Max batch value", "FAIL", f"${fmt(float(total) / 100, 0)} > ${fmt(float(blimit) / 100, 0)} max_batch_value_cents"))
    cap = int(cfg["max_trade_usd"] * 100)
    for (s, *_), v in zip(orders, values):
        if v > cap:
            report.append(("Max trade size", "WARN", f"{s}: ${fmt(float(v) / 100, 0)} > ${fmt(cfg['max_trade_usd'], 0)} max_trade_usd"))
    report.append(("Order count", "PASS", f"{len(orders)} orders"))
    latest = dict(targets)
    long_sum = short_sum = -0.0
    for s in sorted(latest):
        w = latest[s]
        if w > 0:
            long_sum += w
        if w < 0:
            short_sum += abs(w)
    report.append(("Weight allocation", "PASS",
                   f"{fmt(long_sum * 100, 1)}% long, {fmt(short_sum * 100, 1)}% short, {fmt((1 - long_sum) * 100, 1)}% cash"))
    return report


symbols = st.sampled_from(["A", "B", "C", "D"])
quantities = st.one_of(st.integers(0, 10**6), st.integers(0, U64_MAX))
prices = st.one_of(st.integers(-10**6, 10**6), st.integers(I64_MIN, I64_MAX))
configs = st.fixed_dictionaries({
    "max_position_pct": st.floats(0.01, 1.0),
    "max_leverage": st.floats(1.0, 10.0),
    "allow_short": st.booleans(),
    "max_short_pct": st.floats(0.0, 2.0),
    "max_trade_usd": st.floats(0.0, 1e7),
    "max_order_value_cents": st.integers(0, 10**10),
    "max_batch_value_cents": st.integers(0, 10**11),
})


@settings(max_examples=300, deadline=None)
@given(
    cfg=configs,
    orders=st.lists(st.tuples(symbols, st.sampled_from(["buy", "sell"]), quantities, prices), max_size=6),
    equity=st.one_of(st.integers(-10, 10**10), st.integers(I64_MIN, I64_MAX)),
    positions=st.lists(st.tuples(symbols, st.integers(I64_MIN, I64_MAX) | st.integers(-1000, 1000)), max_size=4),
    targets=st.lists(st.tuples(symbols, st.floats(-1.5, 1.5)), max_size=5),
)
def test_check_batch_matches_reference_model(cfg, orders, equity, positions, targets):
    engine = tessarin.RiskEngine(**cfg)
    got = [(e["name"], e["status"], e["detail"]) for e in engine.check_batch(orders, equity, positions, targets)]
    assert got == model_batch(cfg, orders, equity, positions, targets)


def test_reentrant_conversion_may_read_the_engine():
    engine = tessarin.RiskEngine()

    class Quantity:
        def __index__(self):
            # Shared access: a nested check on the same engine is allowed.
            return len(engine.check_order("X", "buy", 1, 1, 1, []))

    assert engine.check_order("X", "buy", Quantity(), 100, E, [])[0]["detail"] == "$3 <= $100000 max_order_value_cents"
