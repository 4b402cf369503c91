"""IbkrBroker against a fake TWS gateway run as a separate process."""

import inspect
import logging
import pathlib
import socket
import subprocess
import sys

import pytest

import tessarin
from tws_fake import FakeTws

ACCOUNT_TAGS = "NetLiquidation,TotalCashValue,BuyingPower"


@pytest.fixture
def fake(tmp_path):
    servers = []

    def start(script=None):
        workdir = tmp_path / f"server{len(servers)}"
        workdir.mkdir()
        server = FakeTws(workdir, script)
        servers.append(server)
        return server

    yield start
    for server in servers:
        server.stop()


@pytest.fixture
def connected(fake):
    def make(script=None):
        server = fake(script)
        broker = tessarin.IbkrBroker("127.0.0.1", server.port, 7)
        broker.connect()
        return broker, server

    return make


def summary(*items, end=True):
    frames = [["63", "1", "{req}", acct, tag, value, "USD"] for acct, tag, value in items]
    return frames + ([["64", "1", "{req}"]] if end else [])


def position(symbol, quantity, cost, account="DU1"):
    return ["61", "3", account, "1", symbol, "STK", "", "0.0", "", "", "NASDAQ", "USD", symbol, "NMS", quantity, cost]


def tick(tick_type, price):
    return ["1", "6", "{req}", str(tick_type), price, "100", "0"]


SNAPSHOT_END = ["57", "1", "{req}"]


def unused_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# ---- surface ------------------------------------------------------------------------------------


def test_class_surface():
    assert list(vars(tessarin))[list(vars(tessarin)).index("__version__") + 1:][:2] == ["IbkrBroker", "RiskEngine"]
    assert tessarin.IbkrBroker.__text_signature__ == "(host, port, client_id)"
    assert tessarin.IbkrBroker.__doc__.startswith("Interactive Brokers connection.")
    assert tessarin.IbkrBroker.submit_order.__text_signature__ == (
        '($self, symbol, side, quantity, order_type="market", limit_price_cents=None, client_order_id=None, '
        "stop_price_cents=None)"
    )
    methods = ["connect", "disconnect", "positions", "account", "submit_order", "order_status", "cancel_order", "quote"]
    assert [n for n in vars(tessarin.IbkrBroker) if not n.startswith("__")] == methods
    assert str(inspect.signature(tessarin.IbkrBroker.quote)) == "(self, /, symbol)"
    assert "Submitted" in tessarin.IbkrBroker.order_status.__doc__


@pytest.mark.parametrize(
    "call",
    [
        lambda b: b.positions(),
        lambda b: b.account(),
        lambda b: b.quote("AAPL"),
        lambda b: b.order_status(1),
        lambda b: b.cancel_order(1),
        lambda b: b.submit_order("AAPL", "buy", 1),
    ],
)
def test_operations_need_a_connection(call):
    broker = tessarin.IbkrBroker("127.0.0.1", 1, 0)
    with pytest.raises(RuntimeError, match="^not connected$"):
        call(broker)
    assert broker.disconnect() is None
    assert broker.disconnect() is None


@pytest.mark.parametrize(
    "args, exc",
    [
        (("h", -1, 0), OverflowError),
        (("h", 65536, 0), OverflowError),
        (("h", 1, 2**31), OverflowError),
        (("h", 1, -(2**31) - 1), OverflowError),
        ((1, 1, 0), TypeError),
        (("h", "1", 0), TypeError),
    ],
)
def test_constructor_arguments(args, exc):
    with pytest.raises(exc):
        tessarin.IbkrBroker(*args)


def test_extreme_constructor_values_are_accepted():
    tessarin.IbkrBroker("", 65535, -(2**31))
    tessarin.IbkrBroker("h", 0, 2**31 - 1)


def test_repr_is_the_same_in_every_state(connected):
    assert repr(tessarin.IbkrBroker("x", 1, 2)) == "IbkrBroker(...)"
    broker, _ = connected()
    assert repr(broker) == "IbkrBroker(...)"


# ---- connection ---------------------------------------------------------------------------------


def test_handshake_announces_versions_and_starts_the_api(connected):
    _, server = connected()
    first, start = server.received()[:2]
    assert first == {"prefix": "API\0", "handshake": "v157..176"}
    assert start == ["71", "2", "7", ""]


def test_unreachable_gateway():
    port = unused_port()
    broker = tessarin.IbkrBroker("127.0.0.1", port, 7)
    with pytest.raises(RuntimeError) as info:
        broker.connect()
    assert str(info.value) == (
        f"connection error: failed to connect to 127.0.0.1:{port}: Connection refused (os error 111)"
    )
    with pytest.raises(RuntimeError, match="^not connected$"):
        broker.account()


@pytest.mark.parametrize(
    "script, reason",
    [
        ({"handshake": "close"}, "connection closed by TWS while waiting for the handshake reply"),
        ({"server_version": 150}, "connection closed by TWS while waiting for the handshake reply"),
    ],
)
def test_refused_handshake(fake, script, reason):
    server = fake(script)
    with pytest.raises(RuntimeError) as info:
        tessarin.IbkrBroker("127.0.0.1", server.port, 7).connect()
    assert str(info.value) == f"connection error: failed to connect to 127.0.0.1:{server.port}: {reason}"


def test_reconnect_replaces_the_connection(connected):
    broker, server = connected()
    broker.connect()
    assert len(server.requests(71)) == 2
    assert broker.account()["equity_cents"] == 10_000_000


def test_failed_connect_keeps_the_open_connection(fake):
    server = fake({"handshakes": ["ok", "close"]})
    broker = tessarin.IbkrBroker("127.0.0.1", server.port, 7)
    broker.connect()
    with pytest.raises(RuntimeError) as info:
        broker.connect()
    assert str(info.value) == (
        f"connection error: failed to connect to 127.0.0.1:{server.port}: "
        "connection closed by TWS while waiting for the handshake reply"
    )
    assert broker.account()["equity_cents"] == 10_000_000  # over the first connection


@pytest.mark.parametrize(
    "mode, stage",
    [
        ("stall", "the handshake reply"),
        # The gateway answers the version but never reports ready (a confirmation dialog).
        ("stall_ready", "nextValidId and managedAccounts"),
    ],
)
def test_stalled_connect_times_out_after_10_seconds(fake, mode, stage):
    server = fake({"handshake": mode})
    with pytest.raises(RuntimeError) as info:
        tessarin.IbkrBroker("127.0.0.1", server.port, 7).connect()
    assert str(info.value) == (
        f"connection error: failed to connect to 127.0.0.1:{server.port}: timed out after 10 s waiting for {stage}"
    )


def test_stalled_request_times_out_after_30_seconds(connected):
    broker, _ = connected({"responses": {"62": [summary(("DU1", "NetLiquidation", "1"), end=False)]}})
    with pytest.raises(RuntimeError) as info:
        broker.account()
    assert str(info.value) == "connection error: account summary timed out after 30 s"


# ---- account ------------------------------------------------------------------------------------


def test_account_request_and_result(connected):
    broker, server = connected()
    assert broker.account() == {
        "equity_cents": 10_000_000,
        "buying_power_cents": 20_000_000,
        "cash_cents": 2_500_000,
        "gross_position_value_cents": 7_500_000,
    }
    (request,) = server.requests(62)
    assert request[:2] == ["62", "1"] and request[3:] == ["All", ACCOUNT_TAGS]
    # The subscription is cancelled once its end marker has been read.
    assert server.requests(63, wait_for=1) == [["63", "1", request[2]]]
    assert list(broker.account()) == ["equity_cents", "buying_power_cents", "cash_cents", "gross_position_value_cents"]


@pytest.mark.parametrize(
    "items, expected",
    [
        # With several accounts under "All" the last value read wins.
        ([("A", "NetLiquidation", "100"), ("B", "NetLiquidation", "250.5"), ("A", "TotalCashValue", "50")],
         (25050, 0, 5000, 20050)),
        # Values never received stay 0; other tags are ignored.
        ([("A", "AccountType", "INDIVIDUAL")], (0, 0, 0, 0)),
        # Not a number: 0 (with a warning).
        ([("A", "NetLiquidation", "1,000.00"), ("A", "BuyingPower", "abc"), ("A", "TotalCashValue", "-12.345")],
         (0, 0, -1235, 1235)),
        ([("A", "NetLiquidation", "+1e3"), ("A", "BuyingPower", "")], (100000, 0, 0, 100000)),
    ],
)
def test_account_values(connected, items, expected):
    broker, _ = connected({"responses": {"62": [summary(*items)]}})
    a = broker.account()
    assert (a["equity_cents"], a["buying_power_cents"], a["cash_cents"], a["gross_position_value_cents"]) == expected


@pytest.mark.parametrize(
    "items, message",
    [
        ([("A", "NetLiquidation", "NaN")], "ibkr NetLiquidation received non-finite value: NaN"),
        ([("A", "TotalCashValue", "-inf")], "ibkr TotalCashValue received non-finite value: -inf"),
        ([("A", "BuyingPower", "1e17")], "ibkr BuyingPower out of i64 range after scaling: 100000000000000000"),
        # Net liquidation is converted first.
        ([("A", "BuyingPower", "nan"), ("A", "NetLiquidation", "Infinity")],
         "ibkr NetLiquidation received non-finite value: inf"),
        # Each fits, their difference does not.
        ([("A", "NetLiquidation", "9e16"), ("A", "TotalCashValue", "-9e16")],
         "ibkr gross_position_value out of i64 range after scaling: 180000000000000000"),
    ],
)
def test_account_numeric_failures(connected, items, message):
    broker, _ = connected({"responses": {"62": [summary(*items)]}})
    with pytest.raises(RuntimeError) as info:
        broker.account()
    assert str(info.value) == message


# ---- positions ----------------------------------------------------------------------------------


def test_positions(connected):
    script = {"responses": {"61": [[
        position("AAPL", "100", "150.25"),
        position("SHORTY", "-3.7", "20.004"),
        position("VERYLONGNAME", "5", "1"),
        position("AAPL", "7", "1", account="DU2"),  # a second account's position is kept too
        ["62", "1"],
    ]]}}
    broker, server = connected(script)
    assert broker.positions() == [
        {"symbol": "AAPL", "quantity": 100, "avg_cost_cents": 15025, "market_value_cents": 1_502_500,
         "unrealized_pnl_cents": 0},
        {"symbol": "SHORTY", "quantity": -3, "avg_cost_cents": 2000, "market_value_cents": 6000,
         "unrealized_pnl_cents": 0},
        {"symbol": "AAPL", "quantity": 7, "avg_cost_cents": 100, "market_value_cents": 700, "unrealized_pnl_cents": 0},
    ]
    assert server.requests(61) == [["61", "1"]]
    assert server.requests(64, wait_for=1) == [["64", "1"]]


def test_position_with_non_finite_cost_fails_the_whole_list(connected):
    broker, _ = connected({"responses": {"61": [[position("A", "1", "1"), position("B", "1", "nan"), ["62", "1"]]]}})
    with pytest.raises(RuntimeError) as info:
        broker.positions()
    assert str(info.value) == "ibkr position.average_cost received non-finite value: NaN"


# ---- quote --------------------------------------------------------------------------------------


def test_quote_request_and_result(connected):
    broker, server = connected()
    assert broker.quote("AAPL") == {"symbol": "AAPL", "bid_cents": 18950, "ask_cents": 18955, "last_cents": 18952,
                                    "volume": 0}
    (request,) = server.requests(1)
    assert request[:2] == ["1", "11"]
    assert request[3:] == ["0", "AAPL", "STK", "", "0", "", "", "SMART", "", "USD", "", "", "0", "", "1", "0", ""]


@pytest.mark.parametrize(
    "ticks, expected",
    [
        # Bid and last but no ask.
        ([tick(1, "10.5"), tick(4, "10.55")], (1050, 0, 1055)),
        # A later tick of the same type replaces the earlier one; other types are ignored.
        ([tick(1, "1"), tick(1, "2"), tick(6, "99"), tick(9, "98"), tick(2, "2.01")], (200, 201, 0)),
        # "No price" (-1) on both sides, with a last price.
        ([tick(1, "-1"), tick(2, "-1"), tick(4, "3")], (-100, -100, 300)),
    ],
)
def test_quote_prices(connected, ticks, expected):
    broker, _ = connected({"responses": {"1": [ticks + [SNAPSHOT_END]]}})
    q = broker.quote("XYZ")
    assert (q["bid_cents"], q["ask_cents"], q["last_cents"]) == expected


@pytest.mark.parametrize(
    "answer, message",
    [
        # Only sizes.
        ([["2", "6", "{req}", "0", "100"], ["2", "6", "{req}", "3", "200"], SNAPSHOT_END],
         "connection error: no valid price received"),
        # Only delayed prices.
        ([tick(66, "10"), tick(67, "11"), tick(68, "10.5"), SNAPSHOT_END], "connection error: no valid price received"),
        # No permission: TWS ends the request with an error.
        ([["4", "2", "{req}", "354", "Requested market data is not subscribed.", ""]],
         "connection error: no valid price received"),
        # A NaN bid fails even with a valid ask and last.
        ([tick(1, "nan"), tick(2, "10"), tick(4, "10"), SNAPSHOT_END], "ibkr tick.bid received non-finite value: NaN"),
        ([tick(4, "1e300"), SNAPSHOT_END], "ibkr tick.last out of i64 range after scaling: " + "1" + "0" * 300),
    ],
)
def test_quote_failures(connected, answer, message):
    broker, _ = connected({"responses": {"1": [answer]}})
    with pytest.raises(RuntimeError) as info:
        broker.quote("XYZ")
    assert str(info.value) == message


def test_quote_symbol_is_parsed_before_contacting_tws(connected):
    broker, server = connected()
    with pytest.raises(ValueError, match=r"^Symbol 'ABCDEFGHI' exceeds 8 bytes\. Use a shorter symbol\.$"):
        broker.quote("ABCDEFGHI")
    assert server.requests(1) == []


@pytest.mark.parametrize(
    "call, message_id",
    [(lambda b: b.quote("AA\0PL"), "1"), (lambda b: b.submit_order("AA\0PL", "buy", 10), "3")],
)
def test_symbol_holding_a_nul_is_refused_before_contacting_tws(connected, call, message_id):
    # A NUL ends a field on the wire: sent, the symbol would shift every later field.
    broker, server = connected()
    with pytest.raises(RuntimeError, match=r"^invalid symbol: a NUL character ends a TWS field$"):
        call(broker)
    assert server.requests(message_id) == []


# ---- orders -------------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "kwargs, fields",
    [
        ({}, ["BUY", "10", "MKT", "", ""]),
        # Prices are ignored for a market order.
        ({"order_type": "market", "limit_price_cents": 100, "stop_price_cents": 90}, ["BUY", "10", "MKT", "", ""]),
        ({"order_type": "LIMIT", "limit_price_cents": 15025}, ["BUY", "10", "LMT", "150.25", ""]),
        ({"order_type": "limit", "limit_price_cents": 15025, "stop_price_cents": 1}, ["BUY", "10", "LMT", "150.25", ""]),
        ({"order_type": "stop", "stop_price_cents": 14950, "limit_price_cents": 1}, ["BUY", "10", "STP", "", "149.5"]),
        ({"order_type": "Stop_Limit", "stop_price_cents": 14950, "limit_price_cents": 15000},
         ["BUY", "10", "STP LMT", "150", "149.5"]),
    ],
)
def test_place_order_fields(connected, kwargs, fields):
    broker, server = connected({"next_valid_id": 41})
    assert broker.submit_order("AAPL", "b", 10, **kwargs) == 41
    server.requests(3, wait_for=1)
    assert [m[0] for m in server.received()[2:]] == ["8", "3"]  # reqIds, then placeOrder
    assert server.requests(8) == [["8", "1", "1"]]
    (order,) = server.requests(3)
    assert len(order) == 115
    assert order[:16] == ["3", "41", "0", "AAPL", "STK", "", "0", "", "", "SMART", "", "USD", "", "", "", ""]
    assert order[16:21] == fields
    assert order[26] == "" and order[27] == "1"  # no orderRef; transmit


def test_client_order_id_goes_into_order_ref_and_ids_advance(connected):
    broker, server = connected({"next_valid_id": 5})
    assert broker.submit_order("MSFT", "SELL", 3, client_order_id="rebal-2024.06_a") == 5
    assert broker.submit_order("MSFT", "s", 3) == 6
    first, second = server.requests(3, wait_for=2)
    assert first[16] == "SELL" and first[26] == "rebal-2024.06_a"
    assert second[1] == "6" and second[26] == ""


@pytest.mark.parametrize(
    "version, count, tail",
    [
        (157, 110, ["0", "0", "0", ""]),
        (158, 111, ["0", "0", "", ""]),
        (162, 113, ["", "", "", "0"]),
        (166, 114, ["", "", "0", ""]),
        (176, 115, ["", "0", "", ""]),
    ],
)
def test_place_order_follows_the_negotiated_version(connected, version, count, tail):
    broker, server = connected({"server_version": version})
    broker.submit_order("AAPL", "buy", 1)
    (order,) = server.requests(3, wait_for=1)
    assert len(order) == count and order[-4:] == tail


@pytest.mark.parametrize(
    "args, kwargs, exc, message",
    [
        (("AAPL", "buy", 1, "limit"), {}, ValueError, "limit_price_cents required for limit orders"),
        (("AAPL", "buy", 1, "stop"), {"limit_price_cents": 5}, ValueError, "stop_price_cents required for stop orders"),
        (("AAPL", "buy", 1, "stop_limit"), {}, ValueError, "stop_price_cents required for stop_limit orders"),
        (("AAPL", "buy", 1, "stop_limit"), {"stop_price_cents": 5}, ValueError,
         "limit_price_cents required for stop_limit orders"),
        (("AAPL", "buy", 1, "trailing"), {}, ValueError,
         "Invalid order_type 'trailing'. Use 'market', 'limit', 'stop', or 'stop_limit'."),
        (("AAPL", "short", 1), {}, ValueError, "Invalid side 'short'. Use 'buy' or 'sell'."),
        # The side is checked before the order type.
        (("AAPL", "short", 1, "bogus"), {}, ValueError, "Invalid side 'short'. Use 'buy' or 'sell'."),
        (("ABCDEFGHI", "short", 1), {}, ValueError, "Symbol 'ABCDEFGHI' exceeds 8 bytes. Use a shorter symbol."),
        (("AAPL", "buy", 1), {"client_order_id": "x" * 37}, ValueError,
         "order error: client_order_id must be 1..=36 ASCII-safe characters"),
        (("AAPL", "buy", 1), {"client_order_id": ""}, ValueError,
         "order error: client_order_id must be 1..=36 ASCII-safe characters"),
        (("AAPL", "buy", 1), {"client_order_id": "a&b"}, ValueError,
         "order error: client_order_id contains unsafe query characters"),
        (("AAPL", "buy", 1), {"client_order_id": "café"}, ValueError,
         "order error: client_order_id contains unsafe query characters"),
        (("AAPL", "buy", 1, "limit"), {"client_order_id": "a b"}, ValueError,
         "limit_price_cents required for limit orders"),
        (("AAPL", "buy", 1, None), {}, TypeError, None),
        (("AAPL", "buy", -1), {}, OverflowError, None),
        (("AAPL", "buy", 1, "limit", 1.5), {}, TypeError, None),
    ],
)
def test_submit_order_argument_errors_send_nothing(connected, args, kwargs, exc, message):
    broker, server = connected()
    with pytest.raises(exc) as info:
        broker.submit_order(*args, **kwargs)
    if message is not None:
        assert str(info.value) == message
    broker.account()  # a round trip: everything sent before it has been received
    assert server.requests(8) == [] and server.requests(3) == []


def test_valid_client_order_id_of_36_bytes_reaches_the_broker(connected):
    broker, server = connected()
    broker.submit_order("AAPL", "buy", 1, client_order_id="A" * 36)
    assert server.requests(3, wait_for=1)[0][26] == "A" * 36


@pytest.mark.parametrize("order_id", [0, 17, 2**64 - 1])
def test_order_status_answers_submitted_without_asking_tws(connected, order_id):
    broker, server = connected()
    before = server.received()
    assert broker.order_status(order_id) == {"id": order_id, "status": "Submitted", "filled_quantity": 0,
                                             "remaining_quantity": 0, "avg_fill_price_cents": 0}
    assert server.received() == before


CANCELLED = ["3", "{req}", "Cancelled", "0", "0", "0", "0", "0", "0", "1", "", "0"]
FILLED = ["3", "{req}", "Filled", "5", "0", "1.5", "0", "0", "0", "1", "", "0"]
PENDING = ["3", "{req}", "PendingCancel", "0", "5", "0", "0", "0", "0", "1", "", "0"]


def notice(code, text):
    return ["4", "2", "{req}", str(code), text, ""]


@pytest.mark.parametrize(
    "answer, message",
    [
        ([PENDING, CANCELLED], None),
        ([FILLED], None),
        # A notice without a telling phrase is skipped; an error ends the answer.
        ([notice(10147, "OrderId 5 that needs to be cancelled is not found.")], None),
        ([notice(202, "Order Canceled - reason:"), CANCELLED], None),
        ([PENDING, notice(161, "Cannot cancel the order: Already Filled")],
         "cancel rejected for order 5: Cannot cancel the order: Already Filled"),
        ([notice(399, "order completed earlier"), CANCELLED], "cancel rejected for order 5: order completed earlier"),
    ],
)
def test_cancel_outcomes(connected, answer, message):
    broker, server = connected({"responses": {"4": [answer]}})
    if message is None:
        assert broker.cancel_order(5) is None
    else:
        with pytest.raises(RuntimeError) as info:
            broker.cancel_order(5)
        assert str(info.value) == message
    assert server.requests(4) == [["4", "1", "5", ""]]


def test_cancel_request_before_manual_order_time_version(connected):
    broker, server = connected({"server_version": 168})
    broker.cancel_order(2**31 - 1)
    assert server.requests(4) == [["4", "1", "2147483647"]]


@pytest.mark.parametrize("order_id", [2**31, 2**32 + 5, 2**64 - 1])
def test_cancel_refuses_ids_beyond_the_tws_range(connected, order_id):
    broker, server = connected()
    with pytest.raises(RuntimeError) as info:
        broker.cancel_order(order_id)
    assert str(info.value) == f"order error: order id {order_id} is outside the TWS order id range 0..2147483647"
    broker.account()
    assert server.requests(4) == []


# ---- broken connections and malformed frames ----------------------------------------------------------


def test_connection_dropped_mid_stream(connected):
    broker, _ = connected({"responses": {"62": [summary(("A", "NetLiquidation", "1"), end=False) + [{"close": True}]]}})
    with pytest.raises(RuntimeError) as info:
        broker.account()
    assert str(info.value) == "connection error: connection closed by TWS"
    with pytest.raises(RuntimeError) as info:
        broker.positions()
    assert str(info.value) == "connection error: failed to request positions: connection closed by TWS"
    with pytest.raises(RuntimeError) as info:
        broker.submit_order("A", "buy", 1)
    assert str(info.value) == "order error: failed to get order id: connection closed by TWS"
    broker.disconnect()
    with pytest.raises(RuntimeError, match="^not connected$"):
        broker.account()


def hex_frame(payload):
    return (len(payload).to_bytes(4, "big") + payload).hex()


@pytest.mark.parametrize(
    "raw, reason",
    [
        ("00000000", "protocol error: empty frame"),
        ("01000000" + "00" * 8, "protocol error: frame length 16777216 exceeds the limit"),
        ("ffffffff", "protocol error: frame length 4294967295 exceeds the limit"),
        ("00000064" + "3600310000", "connection closed by TWS in the middle of a message"),
        ("0000", "connection closed by TWS in the middle of a message"),
        (hex_frame(b"63\x001"), "protocol error: frame does not end with a field terminator"),
        (hex_frame(b"xyz\x001\x00"), "protocol error: message id 'xyz' is not a number"),
        (hex_frame(b"\x00"), "protocol error: message id '' is not a number"),
        (hex_frame(b"63\x001\x00"), "protocol error: message 63 has 2 fields, expected at least 7"),
        (hex_frame(b"64\x001\x00abc\x00"), "protocol error: message 64: field 2 is not an integer"),
        (hex_frame(b"61\x003\x00" + b"x\x00" * 12 + b"ten\x001\x00"), "protocol error: message 61: field 14 is not a number"),
    ],
)
def test_malformed_frames_end_the_request_cleanly(connected, raw, reason):
    broker, _ = connected({"responses": {"62": [[{"raw": raw}, {"close": True}]]}})
    with pytest.raises(RuntimeError) as info:
        broker.account()
    assert str(info.value) == "connection error: " + reason


def test_malformed_tick_price(connected):
    broker, _ = connected({"responses": {"1": [[["1", "6", "{req}", "1", "abc", "1", "0"], SNAPSHOT_END]]}})
    with pytest.raises(RuntimeError) as info:
        broker.quote("A")
    assert str(info.value) == "connection error: protocol error: message 1: field 4 is not a number"


# ---- logging ----------------------------------------------------------------------------------------


def test_records_go_to_the_logging_module(connected, caplog):
    caplog.set_level(logging.DEBUG)
    script = {"responses": {"62": [
        # An error for an id nobody asked about is logged by the reader thread.
        [["4", "2", "999", "200", "No security definition has been found for the request.", ""]]
        + summary(("A", "NetLiquidation", "abc"))
    ]}}
    broker, server = connected(script)
    broker.account()
    records = [(r.name, r.levelname, r.getMessage()) for r in caplog.records]
    assert ("tessarin.broker.ibkr.client", "INFO", f"Connecting to IB Gateway at 127.0.0.1:{server.port}...") in records
    assert ("tessarin.broker.ibkr.client", "INFO", "Connected (client_id=7)") in records
    assert ("tessarin.broker.ibkr.client", "WARNING",
            "TWS error 200 for id 999: No security definition has been found for the request.") in records
    assert ("tessarin.broker.ibkr.client", "DEBUG", "Account: NetLiquidation=abc USD") in records
    assert ("tessarin.broker.parse", "WARNING",
            'ibkr account.NetLiquidation: failed to parse "abc" as f64 (invalid float literal); using 0') in records
    assert ("tessarin.broker.ibkr.client", "DEBUG", "Account: equity=$0.00, cash=$0.00, buying_power=$0.00") in records
    assert any(isinstance(h, logging.NullHandler) for h in logging.getLogger("tessarin").handlers)


def test_order_audit_lines(connected, caplog):
    caplog.set_level(logging.INFO, logger="tessarin.broker.ibkr.orders")
    broker, _ = connected({"next_valid_id": 3, "responses": {"4": [[FILLED]]}})
    broker.submit_order("AAPL", "sell", 5, "stop_limit", limit_price_cents=100, stop_price_cents=105)
    broker.submit_order("AAPL", "buy", 5, "stop", stop_price_cents=105)
    broker.cancel_order(3)
    lines = [r.getMessage() for r in caplog.records if r.name == "tessarin.broker.ibkr.orders"]
    assert lines[:2] == ["Submitting: Sell 5 AAPL @ STP $1.05 LMT $1.00 (id=3)", "Submitting: Buy 5 AAPL @ STP $1.05 (id=4)"]
    assert lines[2].startswith("AUDIT: Cancel attempt for order 3 at 20")
    assert lines[3:] == ["AUDIT: Cancel confirmed for order 3 (status: Filled)"]


UNCONFIGURED = """
import logging, sys
sys.path.insert(0, {tests!r})
import tessarin
from tws_fake import FakeTws

assert logging.getLogger("tessarin").handlers == []
broker = tessarin.IbkrBroker("127.0.0.1", 1, 0)
try:
    broker.connect()
except RuntimeError:
    pass
assert logging.getLogger("tessarin").handlers == []  # nothing forwarded yet
summary = [["63", "1", "{{req}}", "A", "BuyingPower", "x", "USD"], ["64", "1", "{{req}}"]]
server = FakeTws({workdir!r}, {{"responses": {{"62": [summary]}}}})
broker = tessarin.IbkrBroker("127.0.0.1", server.port, 0)
broker.connect()
broker.account()  # forwards the parse warning of "x"
server.stop()
assert any(isinstance(h, logging.NullHandler) for h in logging.getLogger("tessarin").handlers)
"""


def test_nothing_is_printed_or_attached_without_configuration(tmp_path):
    code = UNCONFIGURED.format(tests=str(pathlib.Path(__file__).parent), workdir=str(tmp_path))
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    # With the NullHandler in place the last-resort handler prints nothing.
    assert done.stderr == "" and done.stdout == ""


# ---- the fake speaks the real protocol ----------------------------------------------------------


def test_fake_gateway_serves_a_real_client(fake):
    ib_async = pytest.importorskip("ib_async")
    server = fake()
    ib = ib_async.IB()
    ib.connect("127.0.0.1", server.port, clientId=9, timeout=10, fetchFields=ib_async.StartupFetchNONE)
    try:
        values = {v.tag: v.value for v in ib.accountSummary()}
        assert values["NetLiquidation"] == "100000.00"
        positions = {p.contract.symbol: (p.position, p.avgCost) for p in ib.reqPositions()}
        assert positions == {"AAPL": (100, 150.25), "MSFT": (-20, 300.5)}
        (ticker,) = ib.reqTickers(ib_async.Stock("AAPL", "SMART", "USD", conId=265598))
        assert (ticker.bid, ticker.ask, ticker.last) == (189.5, 189.55, 189.52)
        order = ib_async.LimitOrder("BUY", 10, 150.25, orderRef="ref-1")
        trade = ib.placeOrder(ib_async.Stock("AAPL", "SMART", "USD"), order)
        ib.cancelOrder(trade.order)
        for _ in range(100):  # the answers arrive while ib_async's loop runs
            if trade.orderStatus.status == "Cancelled":
                break
            ib.sleep(0.05)
        assert trade.orderStatus.status == "Cancelled"
    finally:
        ib.disconnect()
    # ib_async's placeOrder has the field layout the fake checks ours against.
    (placed,) = server.requests(3, wait_for=1)
    assert len(placed) == 115 and placed[16:21] == ["BUY", "10", "LMT", "150.25", ""] and placed[26] == "ref-1"
    assert server.requests(4)[0][:3] == ["4", "1", placed[1]]


def test_connect_is_refused_while_a_query_holds_the_broker():
    broker = tessarin.IbkrBroker("127.0.0.1", 1, 0)
    seen = []

    class OrderId:
        def __index__(self):
            # Runs while order_status holds shared access.
            try:
                broker.connect()
            except RuntimeError as e:
                seen.append(str(e))
            return 1

    with pytest.raises(RuntimeError, match="^not connected$"):
        broker.order_status(OrderId())
    assert seen == ["Already borrowed"]
