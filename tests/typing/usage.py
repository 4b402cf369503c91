"""Typical use of the module, checked by mypy against the installed stubs (never
run): tools/test.sh runs `mypy --strict --warn-unused-ignores` on this file.
Each line marked `# type: ignore[code]` must be an error of that code; an
accepted one fails the check as an unused ignore."""

from typing import Literal

import numpy as np
import numpy.typing as npt
from typing_extensions import assert_type

import tessarin

# ---- float series: lists, tuples, ranges and NumPy arrays of any numeric dtype

closes: list[float] = [100.0, 101.5, 99.25, 102.0]
as_float64: npt.NDArray[np.float64] = np.asarray(closes)
as_float32 = as_float64.astype(np.float32)
as_int64 = np.arange(4, dtype=np.int64)

assert_type(tessarin.py_sma(closes, 2), list[float])
assert_type(tessarin.py_sma(as_float64, 2), list[float])
tessarin.py_sma((1, 2, 3, 4), 2)
tessarin.py_sma(range(10), 3)
tessarin.py_ema(as_float32[::2], period=2)
tessarin.py_obv(as_int64, as_float64 > 100.0)
tessarin.py_atr(as_float64 + 1.0, as_float64 - 1.0, closes, period=2)
tessarin.py_sma_panel(as_float64, n_names=2, period=2)

macd, signal, histogram = tessarin.py_macd(as_float64)
assert_type(histogram, list[float])
slow_k, slow_d = tessarin.py_stoch(as_float64, as_float64, as_float64)
assert_type(slow_d, list[float])
for row in tessarin.py_list_supported_indicators():
    assert_type(row["has_parity"], bool)

# ---- walk-forward evaluation

for window in tessarin.py_walkforward(as_float64, params=[0.5, 2], n_windows=2):
    assert_type(window["test_start"], int)
    assert_type(window["test_metrics"], tessarin.Metrics | None)
    assert_type(window.get("params"), list[float] | None)

# ---- exchange

ex = tessarin.Exchange()
result = ex.submit_limit("buy", 10050, 100, tif="ioc")
assert_type(result.status, Literal["New", "PartiallyFilled", "Filled", "Cancelled"])
assert_type(result.trades, list[tessarin.Trade])
assert_type(ex.best_bid(), int | None)
assert_type(ex.best_bid_ask(), tuple[int | None, int | None])
assert_type(ex.depth(5).mid_price(), float | None)
assert_type(ex.cancel(1).error, Literal["OrderNotFound", "OrderNotActive"] | None)
assert_type(ex.modify(1, 10060, 50).new_order_id, int | None)
assert_type(ex.submit_stop_market("sell", 9900, 10).status, Literal["Pending", "Triggered", "Cancelled"])
ex.submit_trailing_stop_market("sell", 9900, 10, "sma_abs_change", 1.5, atr_period=14)

order = ex.get_order(1)
if order is not None:
    assert_type(order.side, Literal["buy", "sell"])
    assert_type(order.status, Literal["new", "partiallyfilled", "filled", "cancelled"])
stop = ex.get_stop_order(2)
if stop is not None:
    assert_type(stop["limit_price"], int | None)

again = tessarin.Exchange.replay(ex.events())
assert_type(again, tessarin.Exchange)
kinds: list[str] = [e.kind for e in ex.events()]

mx = tessarin.MultiExchange()
for symbol, bid, ask in mx.best_prices():
    assert_type(bid, int | None)
for symbol, event in tessarin.parse_itch("feed.itch"):
    assert_type(event, tessarin.Event)

# ---- weight-schedule backtest, tear sheet, strategy backtest

bars = [[("AAA", tessarin.BarPrices(100, 110, 90, 105))]]
run = tessarin.backtest_weights([[("AAA", 0.5)]], bars, 1_000_000, tessarin.CostModel.zero(),
                                tessarin.FillPolicy.next_bar_open(), stop_cfg={"trailing_stop_pct": 0.1},
                                fill_schedule=[[]], period_day_ordinal=[0])
assert_type(run["equity_curve"], list[int])
assert_type(run["metrics"], tessarin.Metrics | None)
for stop_event in run["stop_events"]:
    assert_type(stop_event["reason"], Literal["fixed", "trailing", "atr"])
sheet = tessarin.py_tear_sheet(run, rolling_window=21)
assert_type(sheet["trade_analytics"]["open_trade_count"], int)
assert_type(tessarin.py_decompose_backtest(run["holdings"], run["symbol_returns"])["trades"][0]["exit_index"],
            int | None)
outcome = tessarin.run_backtest(lambda i, prices, pf: [(s, 0.5) for s in prices], [{"AAA": 100}], 10_000,
                                tessarin.CostModel.zero())
assert_type(outcome.portfolio, tessarin.Portfolio)
assert_type(tessarin.sweep_equal_weight(4, [[("AAA", 100)]], 10_000), list[tessarin.Metrics | None])

# ---- volatility and Monte Carlo valuation

assert_type(tessarin.py_realized_vol(as_float64, as_float64, as_float64, closes, "yz"), float)
assert_type(tessarin.garch_ewma_forecast(closes, p=2, mean="constant"), float)
mc = tessarin.monte_carlo_stock_valuation_native("AAPL", 190.0, version="simple", seed=None)
assert_type(mc, tessarin.MonteCarloResult)
assert_type(mc.summary["pct_above_hurdle"], float)
assert_type(mc.to_summary_dict()["ticker"], str)
assert_type(mc.quantile(0.05), float)
worst: float = float(tessarin.monte_carlo_stock_valuation_parity("AAPL", 190.0, n_paths=100).terminal_prices.min())

# ---- what the checker must refuse

tessarin.py_sma("100.0 101.5", 2)  # type: ignore[arg-type]
tessarin.py_sma([None, 1.0], 2)  # type: ignore[list-item]
tessarin.py_sma(closes, 2.5)  # type: ignore[arg-type]
tessarin.py_sma(closes, period=None)  # type: ignore[arg-type]
tessarin.py_rsi(closes, timeperiod=14)  # type: ignore[call-arg]
tessarin.py_walkforward(closes, params="0.5")  # type: ignore[arg-type]
ex.submit_limit("buy", 100.5, 10)  # type: ignore[arg-type]
ex.submit_limit("buy", 10050)  # type: ignore[call-arg]
ex.best_bid() + 1  # type: ignore[operator]
ex.get_order(1).price  # type: ignore[union-attr]
result.status = "Filled"  # type: ignore[misc]
tessarin.Exchange.replay([result])  # type: ignore[list-item]
tessarin.backtest_weights([[("AAA", 0.5)]], [[("AAA", 105)]], 1_000_000, tessarin.CostModel.zero(),  # type: ignore[list-item]
                          tessarin.FillPolicy.signal_bar_close())
tessarin.py_tear_sheet({"returns": []})  # type: ignore[arg-type]
tessarin.monte_carlo_stock_valuation_native("AAPL", 190.0, "simple")  # type: ignore[call-arg]
mc.median_price = 1.0  # type: ignore[misc]


class Custom(tessarin.Exchange):  # type: ignore[misc]
    pass
