"""The portfolio file: its exact text, loading with defaults and errors, and
atomic replacement (a failed save leaves the previous file as it was)."""

import os
import subprocess
import sys
import textwrap

import pytest

import tessarin

ZERO = tessarin.CostModel.zero()

NEW_PORTFOLIO_TEXT = """{
  "cash": 100000000,
  "positions": [],
  "cost_model": {
    "commission_bps": 10.0,
    "slippage_bps": 0.5,
    "min_commission": 100
  },
  "returns": [],
  "equity_curve": [
    100000000
  ],
  "prev_equity": 100000000,
  "quantity_step": 1000000,
  "min_order_value": 0,
  "max_order_value": 0,
  "no_trade_band_bps": 0.0,
  "max_trades_per_rebalance": null,
  "max_rebalance_notional": 0
}"""

TRADED_TEXT = """{
  "cash": 49930,
  "positions": [
    [
      "A",
      {
        "symbol": "A",
        "quantity": 0,
        "avg_entry_price": 0,
        "realized_pnl": -20,
        "total_cost": 0
      }
    ],
    [
      "B",
      {
        "symbol": "B",
        "quantity": 5000000,
        "avg_entry_price": 10010,
        "realized_pnl": 0,
        "total_cost": 50050
      }
    ]
  ],
  "cost_model": {
    "commission_bps": 0.0,
    "slippage_bps": 10.0,
    "min_commission": 0
  },
  "returns": [
    -0.0007
  ],
  "equity_curve": [
    100000,
    99930
  ],
  "prev_equity": 99930,
  "quantity_step": 1000,
  "min_order_value": 1,
  "max_order_value": 2,
  "no_trade_band_bps": 1e-7,
  "max_trades_per_rebalance": 3,
  "max_rebalance_notional": 4
}"""


def saved_text(p, tmp_path):
    path = tmp_path / "p.json"
    p.save_json(str(path))
    return path.read_text()


def test_new_portfolio_text(tmp_path):
    p = tessarin.Portfolio(100_000_000, tessarin.CostModel(10.0, 0.5, 100))
    assert saved_text(p, tmp_path) == NEW_PORTFOLIO_TEXT


def traded_portfolio():
    p = tessarin.Portfolio(100_000, tessarin.CostModel(0.0, 10.0))
    p.rebalance_simple([("B", 0.5), ("A", 0.1)], [("A", 10_000), ("B", 10_000)])
    p.rebalance_simple([("B", 0.5)], [("A", 10_000), ("B", 10_000)])
    p.record_return([("B", 10_000)])
    p.quantity_step, p.min_order_value, p.max_order_value = 1000, 1, 2
    p.no_trade_band_bps, p.max_trades_per_rebalance, p.max_rebalance_notional = 1e-7, 3, 4
    return p


def test_traded_portfolio_text(tmp_path):
    assert saved_text(traded_portfolio(), tmp_path) == TRADED_TEXT


def persisted(p):
    return (p.cash, p.returns(), p.equity_curve(),
            {s: (x.symbol, x.quantity_micro, x.avg_entry_price, x.realized_pnl, x.total_cost)
             for s, x in p.positions().items()},
            p.quantity_step, p.min_order_value, p.max_order_value, p.no_trade_band_bps,
            p.max_trades_per_rebalance, p.max_rebalance_notional, repr(p))


@pytest.mark.parametrize("make", [lambda: tessarin.Portfolio(100_000_000, ZERO), traded_portfolio])
def test_save_then_load(tmp_path, make):
    p = make()
    path = tmp_path / "p.json"
    p.save_json(str(path))
    q = tessarin.Portfolio.load_json(str(path))
    assert persisted(q) == persisted(p)
    q.save_json(str(tmp_path / "q.json"))
    assert (tmp_path / "q.json").read_text() == path.read_text()


def test_loaded_portfolio_starts_without_rebalance_statistics(tmp_path):
    p = tessarin.Portfolio(1_000_000, ZERO)
    p.rebalance_simple([("A", 0.5)], [("A", 100)])
    p.save_json(str(tmp_path / "p.json"))
    q = tessarin.Portfolio.load_json(str(tmp_path / "p.json"))
    assert (p.last_rebalance_order_count, q.last_rebalance_order_count, q.last_rebalance_notional) == (1, 0, 0)


def load_text(tmp_path, text):
    path = tmp_path / "in.json"
    path.write_text(text)
    return tessarin.Portfolio.load_json(str(path))


REQUIRED = """{"cash": 5, "positions": [], "cost_model": {"commission_bps": 1, "slippage_bps": 2.5,
"min_commission": 3}, "returns": [0.5, 1], "equity_curve": [5], "prev_equity": 5%s}"""


@pytest.mark.parametrize("extra, settings", [
    ("", (1_000_000, 0, 0, 0.0, None, 0)),
    (', "max_trades_per_rebalance": null', (1_000_000, 0, 0, 0.0, None, 0)),
    (', "max_trades_per_rebalance": 3', (1_000_000, 0, 0, 0.0, 3, 0)),
    (', "no_trade_band_bps": 2, "quantity_step": 7, "unknown": {"a": [1, {"b": null}]}', (7, 0, 0, 2.0, None, 0)),
])
def test_optional_keys_default(tmp_path, extra, settings):
    p = load_text(tmp_path, REQUIRED % extra)
    assert (p.quantity_step, p.min_order_value, p.max_order_value, p.no_trade_band_bps,
            p.max_trades_per_rebalance, p.max_rebalance_notional) == settings
    assert (p.cash, p.returns(), p.equity_curve()) == (5, [0.5, 1.0], [5])
    assert repr(p) == "Portfolio(cash=$0.05, returns=2)"


def test_positions_are_written_sorted_and_keyed_by_the_pair(tmp_path):
    pos = '{"symbol": "%s", "quantity": %d, "avg_entry_price": 1, "realized_pnl": 2, "total_cost": 3}'
    text = REQUIRED.replace('"positions": []', '"positions": [["Z", %s], ["M", %s], ["Z", %s]]' % (
        pos % ("Z", 1), pos % ("other", 0), pos % ("Z", 9)))
    p = load_text(tmp_path, text % "")
    assert list(p.positions()) == ["M", "Z"]
    assert p.position("Z").quantity_micro == 9
    assert p.position("M").symbol == "other"  # stored as read
    out = saved_text(p, tmp_path)
    assert out.index('"M"') < out.index('"Z"')


POSITION = '{"symbol": "A", "quantity": 1, "avg_entry_price": 1, "realized_pnl": 2, "total_cost": 3}'

# (text, start of the OSError message)
MALFORMED = [
    ('{"cash": 1, "cash": 2}', "duplicate field `cash` at line 1, column 18"),
    ('{"positions": []}', "missing field `cash` at line 1, column 17"),
    (REQUIRED.replace('"cash": 5, ', "") % "", "missing field `cash`"),
    (REQUIRED.replace('"min_commission": 3', '"x": 0') % "", "missing field `min_commission`"),
    (REQUIRED % ', "quantity_step": 1, "quantity_step": 2', "duplicate field `quantity_step`"),
    (REQUIRED.replace('"positions": []', '"positions": [["ABCDEFGHI", {}]]') % "", "Symbol must be at most 8 bytes"),
    (REQUIRED.replace('"positions": []', '"positions": [["A"]]') % "", "invalid length 1"),
    (REQUIRED.replace('"positions": []', '"positions": [["A", %s, 1]]' % POSITION) % "", "invalid length 3"),
    (REQUIRED.replace('"positions": []', '"positions": [["A", {"symbol": "A"}]]') % "", "missing field `quantity`"),
    (REQUIRED.replace('"cash": 5', '"cash": 5.5') % "", "invalid type: floating point `5.5`, expected i64"),
    (REQUIRED.replace('"cash": 5', '"cash": "5"') % "", 'invalid type: string "5", expected i64'),
    (REQUIRED.replace('"cash": 5', '"cash": 9223372036854775808') % "", "invalid value: integer"),
    (REQUIRED.replace('"commission_bps": 1', '"commission_bps": null') % "", "invalid type: null, expected f64"),
    (REQUIRED % ', "max_trades_per_rebalance": -1', "invalid value: integer `-1`"),
    (REQUIRED.replace('"returns": [0.5, 1]', '"returns": {}') % "", "invalid type: map, expected a sequence"),
    ("[]", "invalid type: sequence, expected struct Portfolio"),
    ("", "[json.exception.parse_error.101] parse error at line 1, column 1"),
    ('{"cash": 1,}', "[json.exception.parse_error.101] parse error at line 1, column 12"),
    (REQUIRED % "" + " x", "[json.exception.parse_error.101]"),
    ('{"cash": 1e999}', "[json.exception.out_of_range.406]"),
]


@pytest.mark.parametrize("text, message", MALFORMED)
def test_malformed_files_raise_os_error(tmp_path, text, message):
    with pytest.raises(OSError) as e:
        load_text(tmp_path, text)
    assert type(e.value) is OSError
    assert str(e.value).startswith(message)


def test_non_finite_cost_model_saves_null_and_fails_to_load(tmp_path):
    p = tessarin.Portfolio(1, tessarin.CostModel(float("nan"), float("inf")))
    text = saved_text(p, tmp_path)
    assert '"commission_bps": null' in text and '"slippage_bps": null' in text
    with pytest.raises(OSError, match="invalid type: null"):
        tessarin.Portfolio.load_json(str(tmp_path / "p.json"))


def test_missing_file(tmp_path):
    with pytest.raises(OSError) as e:
        tessarin.Portfolio.load_json(str(tmp_path / "absent.json"))
    assert str(e.value) == "No such file or directory"


def test_directory_is_not_a_file(tmp_path):
    with pytest.raises(OSError, match="Is a directory"):
        tessarin.Portfolio.load_json(str(tmp_path))


# ---- atomic replacement -------------------------------------------------------------

def previous_file(tmp_path):
    path = tmp_path / "p.json"
    tessarin.Portfolio(123, ZERO).save_json(str(path))
    return path, path.read_text()


def test_save_replaces_the_previous_file_and_keeps_its_mode(tmp_path):
    path, _ = previous_file(tmp_path)
    os.chmod(path, 0o640)
    tessarin.Portfolio(456, ZERO).save_json(str(path))
    assert tessarin.Portfolio.load_json(str(path)).cash == 456
    assert os.stat(path).st_mode & 0o777 == 0o640
    assert os.listdir(tmp_path) == ["p.json"]


def test_save_to_a_missing_directory(tmp_path):
    with pytest.raises(OSError) as e:
        tessarin.Portfolio(1, ZERO).save_json(str(tmp_path / "absent" / "p.json"))
    assert str(e.value) == "No such file or directory"
    assert os.listdir(tmp_path) == []


def test_save_under_a_file_used_as_directory(tmp_path):
    path, text = previous_file(tmp_path)
    with pytest.raises(OSError, match="Not a directory"):
        tessarin.Portfolio(1, ZERO).save_json(str(path / "p.json"))
    assert path.read_text() == text


def test_save_over_a_directory_leaves_no_temporary_file(tmp_path):
    (tmp_path / "d").mkdir()
    with pytest.raises(OSError, match="Is a directory"):
        tessarin.Portfolio(1, ZERO).save_json(str(tmp_path / "d"))
    assert sorted(os.listdir(tmp_path)) == ["d"]


@pytest.mark.skipif(os.geteuid() == 0, reason="directory permissions do not bind the superuser")
def test_save_into_a_read_only_directory(tmp_path):
    path, text = previous_file(tmp_path)
    os.chmod(tmp_path, 0o555)
    try:
        with pytest.raises(OSError, match="Permission denied"):
            tessarin.Portfolio(1, ZERO).save_json(str(path))
    finally:
        os.chmod(tmp_path, 0o755)
    assert path.read_text() == text
    assert os.listdir(tmp_path) == ["p.json"]


@pytest.mark.skipif(not os.path.isdir("/sys/kernel"), reason="needs sysfs")
def test_save_into_a_directory_that_refuses_new_files():
    """sysfs refuses new files even to the superuser: the temporary file cannot be made."""
    before = sorted(os.listdir("/sys"))
    with pytest.raises(OSError, match="Permission denied"):
        tessarin.Portfolio(1, ZERO).save_json("/sys/portfolio.json")
    assert sorted(os.listdir("/sys")) == before


def test_failed_write_leaves_the_previous_file(tmp_path):
    """A file-size limit makes the write itself fail half-way."""
    path, text = previous_file(tmp_path)
    script = textwrap.dedent(f"""
        import resource, signal
        import tessarin
        p = tessarin.Portfolio(1, tessarin.CostModel.zero())
        for i in range(2000):
            p.record_return([])
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
        try:
            p.save_json({str(path)!r})
        except OSError as e:
            print(type(e).__name__, e)
    """)
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True).stdout
    assert out.strip() == "OSError File too large"
    assert path.read_text() == text
    assert os.listdir(tmp_path) == ["p.json"]
