"""The tessarin demo: the module, a scripted trading session, the event log
replayed from JSON, a small portfolio rebalanced over a few days, a synthetic
ITCH 5.0 feed replayed into a MultiExchange, factor statistics and portfolio
optimizers on built-in returns, a weight-schedule backtest of the same assets
with its tear sheet, volatility estimates and a Monte Carlo valuation, a
pre-trade risk check, and a short broker session against a fake gateway."""

import math
import pathlib
import random
import statistics
import subprocess
import sys
import tempfile

import tessarin

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import itch_replay  # noqa: E402  (the feed replay beside this script)


def section(title: str) -> None:
    print()
    print(f"== {title}")


def show_module() -> None:
    print(f"tessarin {tessarin.__version__}")
    print("capabilities:")
    for name in tessarin.capabilities():
        print(f"  - {name}")


def show_book(ex: tessarin.Exchange, levels: int = 5) -> None:
    snap = ex.depth(levels)
    for level in reversed(snap.asks):
        print(f"    ask {level.price_float:>8.2f}  {level.quantity:>6}  ({level.order_count} orders)")
    for level in snap.bids:
        print(f"    bid {level.price_float:>8.2f}  {level.quantity:>6}  ({level.order_count} orders)")
    mid = snap.mid_price()
    print(f"    spread {snap.spread()} cents, mid {mid / 100 if mid is not None else None}, "
          f"imbalance {snap.imbalance()}")


def trading_session() -> tessarin.Exchange:
    ex = tessarin.Exchange()
    section("resting orders")
    for side, price, qty in [("buy", 9990, 300), ("buy", 9980, 500), ("buy", 9970, 800),
                             ("sell", 10010, 200), ("sell", 10020, 400), ("sell", 10030, 600)]:
        print(f"  {side:<4} {qty:>4} @ {price / 100:.2f} -> {ex.submit_limit(side, price, qty)}")
    show_book(ex)

    section("a stop that waits below the market")
    stop = ex.submit_stop_market("sell", 9980, 350)
    print(f"  sell stop 350 @ 99.80 -> {stop}")

    section("a marketable buy walks two ask levels")
    r = ex.submit_limit("buy", 10020, 450)
    print(f"  buy 450 @ 100.20 -> {r}")
    for t in r.trades:
        print(f"    {t}")

    section("a market sell trades at 99.80 and triggers the stop")
    r = ex.submit_market("sell", 500)
    print(f"  market sell 500 -> {r}")
    print(f"  stop order: {ex.get_stop_order(stop.order_id)}")
    print(f"  trades since the start: {len(ex.trades())}, last price {ex.last_trade_price() / 100:.2f}")

    section("modify: cancel and replace loses time priority")
    resting = next(i for i in range(1, 20) if (o := ex.get_order(i)) and o.status in ("new", "partiallyfilled"))
    m = ex.modify(resting, ex.get_order(resting).price, 100)
    print(f"  modify order {resting} to 100 shares -> {m}")
    print(f"  old order: {ex.get_order(resting)}")
    print(f"  new order: {ex.get_order(m.new_order_id)}")

    section("depth snapshot")
    show_book(ex)
    print(f"  {ex}")
    return ex


def replay_from_json(ex: tessarin.Exchange) -> None:
    section("event log: JSON round trip and replay")
    events = ex.events()
    texts = [e.__getstate__() for e in events]
    for text in texts[:3]:
        print(f"  {text}")
    print(f"  ... {len(texts)} events")
    # Event objects are restored from their JSON text through __setstate__.
    holder = tessarin.Exchange()
    holder.cancel(0)
    restored = []
    for text in texts:
        event = holder.events()[0]
        event.__setstate__(text)
        restored.append(event)
    again = tessarin.Exchange.replay(restored)
    same = [repr(t) for t in again.trades()] == [repr(t) for t in ex.trades()]
    print(f"  replayed: {again}; same trades: {same}; "
          f"same book: {repr(again.full_book().bids) == repr(ex.full_book().bids)}")


def portfolio_session() -> None:
    section("portfolio: rebalance, returns, metrics, file")
    p = tessarin.Portfolio(10_000_000, tessarin.CostModel(commission_bps=1.0, min_commission=100),
                           quantity_step=1_000, no_trade_band_bps=25.0)
    days = [{"AAPL": 19_000, "MSFT": 41_000, "NVDA": 12_000},
            {"AAPL": 19_250, "MSFT": 40_600, "NVDA": 12_480},
            {"AAPL": 18_900, "MSFT": 41_300, "NVDA": 12_300},
            {"AAPL": 19_400, "MSFT": 41_900, "NVDA": 12_900}]
    targets = [("AAPL", 0.3), ("MSFT", 0.3), ("NVDA", 0.3)]
    for day, prices in enumerate(days):
        p.rebalance_simple(targets, list(prices.items()))
        p.record_return(list(prices.items()))
        print(f"  day {day}: {p.last_rebalance_order_count} orders, equity "
              f"${p.total_equity(list(prices.items())) / 100:,.2f}")
    for symbol, pos in p.positions().items():
        print(f"  {pos}")
    print(f"  {p.compute_metrics(252.0, 0.0)}")
    with tempfile.TemporaryDirectory() as tmp:
        path = pathlib.Path(tmp) / "portfolio.json"
        p.save_json(str(path))
        again = tessarin.Portfolio.load_json(str(path))
        print(f"  saved {path.stat().st_size} bytes and reloaded: {again}; "
              f"same returns: {again.returns() == p.returns()}")


def built_in_returns(days: int = 750) -> tuple[list[str], list[list[float]]]:
    """Daily returns of five assets: a common market move, each asset's own
    noise and drift; rows are days, columns the symbols."""
    rng = random.Random(2024)
    assets = [("BOND", 0.2, 0.003, 0.0001), ("UTIL", 0.6, 0.008, 0.0003),
              ("BANK", 1.1, 0.012, 0.0004), ("TECH", 1.4, 0.018, 0.0008), ("MINE", 0.9, 0.025, 0.0002)]
    rows = []
    for _ in range(days):
        market = rng.gauss(0.0, 0.01)
        rows.append([beta * market + rng.gauss(drift, vol) for _, beta, vol, drift in assets])
    return [name for name, *_ in assets], rows


def built_in_bar_schedule(names: list[str], rows: list[list[float]]) -> list[list[tuple[str, tessarin.BarPrices]]]:
    """Daily bars in cents compounded from the built-in returns: the open is the
    previous close, high and low a little beyond the body."""
    price = dict.fromkeys(names, 10_000)
    schedule = []
    for row in rows:
        bars = []
        for name, r in zip(names, row):
            open_ = price[name]
            close = max(1, round(open_ * (1 + r)))
            spread = max(1, abs(close - open_) // 2)
            bars.append((name, tessarin.BarPrices(open_, max(open_, close) + spread, max(1, min(open_, close) - spread),
                                                  close)))
            price[name] = close
        schedule.append(bars)
    return schedule


def weight_backtest() -> None:
    section("weight-schedule backtest: inverse-volatility weights, monthly rebalance, trailing stop")
    names, rows = built_in_returns()
    bars = built_in_bar_schedule(names, rows)
    weights: list[list[tuple[str, float]]] = []
    current: list[tuple[str, float]] = []
    for day in range(len(rows)):
        if day >= 63 and day % 21 == 0:  # a quarter of history, then every month
            window = rows[day - 63:day]
            vols = [max(1e-9, statistics.pstdev(col)) for col in zip(*window)]
            inverse = [1 / v for v in vols]
            current = [(name, 0.95 * x / sum(inverse)) for name, x in zip(names, inverse)]
        weights.append(current)
    result = tessarin.backtest_weights(
        weights, bars, 100_000_000, tessarin.CostModel(commission_bps=2.0, slippage_bps=1.0, min_commission=100),
        tessarin.FillPolicy.next_bar_open(), stop_cfg={"trailing_stop_pct": 0.12},
        quantity_step=1_000, no_trade_band_bps=50.0, max_trades_per_rebalance=5)
    print(f"  {len(result['returns'])} days, final equity ${result['equity_curve'][-1] / 100:,.2f}, "
          f"skipped rebalances {result['skipped_rebalances']}")
    print(f"  {result['metrics']}")
    for event in result["stop_events"][:3]:
        print(f"  stop: {event}")
    sheet = tessarin.py_tear_sheet(result)
    print("  monthly returns (%), 12 months to a row:")
    for year, row in enumerate(sheet["monthly_returns"]):
        print(f"    year {year + 1}: " + " ".join(f"{100 * r:6.2f}" for r in row))
    deepest = sorted(sheet["drawdown_events"], key=lambda e: e["drawdown_pct"], reverse=True)[:3]
    print("  deepest drawdowns:")
    for e in deepest:
        print(f"    {e['drawdown_pct']:7.2%} from day {e['peak_index']} to day {e['trough_index']}, "
              f"recovered on {e['recovery_index']}, {e['underwater_periods']} days under water")
    print(f"  trades: {sheet['trade_analytics']}")
    attribution = tessarin.py_decompose_backtest(result["holdings"], result["symbol_returns"])
    print("  contribution to return by asset: " + ", ".join(
        f"{name} {100 * total:+.2f}%" for name, total in attribution["cumulative_contributions"][-1]))


def analytics() -> None:
    section("factor research: rank correlation and quintile spread")
    rng = random.Random(99)
    scores = [rng.gauss(0.0, 1.0) for _ in range(500)]
    forward = [0.003 * s + rng.gauss(0.0, 0.02) for s in scores]
    ic, p_value = tessarin.py_spearman(scores, forward)
    print(f"  500 assets: rank IC {ic:.4f} (p = {p_value:.2e}), "
          f"quintile spread {tessarin.py_quintile_spread(scores, forward) * 1e4:.1f} bp")
    print(f"  deflated Sharpe of the best of 20 trials (SR 1.5): "
          f"{tessarin.py_deflated_sharpe(1.5, 20, 0.0, 3.0):.5f}")
    folds = tessarin.py_time_series_split(len(forward), n_splits=4)
    print("  time-series folds (train | test): "
          + ", ".join(f"0-{train[-1]} | {test[0]}-{test[-1]}" for train, test in folds))

    section("six optimizers on built-in daily returns (750 days x 5 assets)")
    symbols, returns = built_in_returns()
    optimizers = [
        ("min variance", tessarin.optimize_min_variance(returns, symbols)),
        ("max Sharpe", tessarin.optimize_max_sharpe(returns, symbols)),
        ("risk parity", tessarin.optimize_risk_parity(returns, symbols)),
        ("HRP", tessarin.optimize_hrp(returns, symbols)),
        ("inverse CVaR", tessarin.inverse_cvar_weights(returns, symbols)),
        ("inverse CDaR", tessarin.inverse_cdar_weights(returns, symbols)),
    ]
    print("  " + " " * 13 + "".join(f"{s:>8}" for s in symbols))
    for label, weights in optimizers:
        print(f"  {label:<13}" + "".join(f"{weights[s]:>8.3f}" for s in symbols))
    print("  (min variance barely leaves equal weights: its step does not scale with daily variances)")


def built_in_bars(days: int = 500) -> tuple[list[float], list[float], list[float], list[float]]:
    """Daily bars of a stock with 1.5% daily volatility (about 24% a year): an
    overnight gap, an intraday move, and a range around both."""
    rng = random.Random(7)
    opens, highs, lows, closes = [], [], [], []
    close = 142.50
    for _ in range(days):
        open_ = close * math.exp(rng.gauss(0.0, 0.005))
        close = open_ * math.exp(rng.gauss(0.0003, 0.014))
        opens.append(open_)
        closes.append(close)
        highs.append(max(open_, close) * math.exp(abs(rng.gauss(0.0, 0.006))))
        lows.append(min(open_, close) * math.exp(-abs(rng.gauss(0.0, 0.006))))
    return opens, highs, lows, closes


def valuation() -> None:
    section("volatility of built-in daily bars (500 days, 1.5% a day)")
    bars = built_in_bars()
    for method in ["close_to_close", "parkinson", "garman_klass", "yang_zhang"]:
        daily = tessarin.py_realized_vol(*bars, method=method)
        print(f"  {method:<15} {daily * 100:6.3f}% a day, {daily * math.sqrt(252) * 100:5.1f}% a year")
    closes = bars[3]
    returns = [closes[i] / closes[i - 1] - 1.0 for i in range(1, len(closes))]
    forecast = tessarin.garch_ewma_forecast(returns, mean="constant")
    print(f"  GARCH(1,1) forecast of tomorrow: {forecast * 100:.3f}%")

    ticker, price = "ACME", closes[-1]
    annual_vol = tessarin.py_realized_vol(*bars, method="yz") * math.sqrt(252)
    section(f"Monte Carlo valuation of {ticker} at ${price:.2f}, one year, 100000 paths")
    runs = [("native", tessarin.monte_carlo_stock_valuation_native)]
    try:
        import numpy  # noqa: F401  (the parity source draws with NumPy)

        runs.append(("parity", tessarin.monte_carlo_stock_valuation_parity))
    except ImportError:
        print("  (NumPy is not installed: the parity source is skipped)")
    results = []
    for version in ["simple", "advanced"]:
        for source, fn in runs:
            r = fn(ticker, price, version=version, n_paths=100_000, seed=2024, annual_vol=annual_vol)
            results.append((f"{source} {version}", r))
    print("  " + " " * 29 + "".join(f"{label:>17}" for label, _ in results))
    for key in ["mean_price", "median_price", "p10", "p90", "pct_above_hurdle", "pct_above_bull",
                "pct_below_bear", "implied_median_annual_return"]:
        print(f"  {key:<29}" + "".join(f"{r.summary[key]:>17.4f}" for _, r in results))
    first = results[0][1]
    print(f"  {first}")
    print(f"  5% quantile {first.quantile(0.05):.2f}, P(price > ${price * 1.25:.2f}) = "
          f"{first.prob_above(price * 1.25):.3f}")


def risk_check() -> None:
    section("Pre-trade risk check")
    engine = tessarin.RiskEngine(max_position_pct=0.20, allow_short=False)
    print(f"  {engine}")
    equity = 10_000_000  # $100,000.00
    held = [("AAPL", 50), ("MSFT", 20)]
    for line in engine.check_order("AAPL", "buy", 100, 18950, equity, held):
        print(f"  {line['status']:4}  {line['name']:17} {line['detail']}")
    print("  rebalancing batch:")
    orders = [("AAPL", "sell", 50, 18950), ("MSFT", "buy", 40, 41000), ("TSLA", "sell", 10, 25000)]
    targets = [("AAPL", 0.0), ("MSFT", 0.25), ("TSLA", -0.025)]
    for line in engine.check_batch(orders, equity, held, targets):
        print(f"  {line['status']:4}  {line['name']:17} {line['detail']}")


def broker_session() -> None:
    """Account, positions, a quote, a limit order and its cancel against a fake
    TWS gateway on 127.0.0.1 (tools/fake_tws.py), so no IB account is needed."""
    section("Broker session (fake TWS gateway on 127.0.0.1)")
    fake = pathlib.Path(__file__).resolve().parent.parent / "tools" / "fake_tws.py"
    gateway = subprocess.Popen([sys.executable, str(fake)], stdout=subprocess.PIPE, text=True)
    try:
        port = int(gateway.stdout.readline().split()[1])
        broker = tessarin.IbkrBroker("127.0.0.1", port, 7)
        broker.connect()
        print(f"  connected to 127.0.0.1:{port}: {broker}")
        print(f"  account:   {broker.account()}")
        for position in broker.positions():
            print(f"  position:  {position}")
        print(f"  quote:     {broker.quote('AAPL')}")
        order_id = broker.submit_order("AAPL", "buy", 10, "limit", limit_price_cents=18900,
                                       client_order_id="demo-1")
        print(f"  limit buy 10 AAPL @ $189.00 -> order id {order_id}")
        print(f"  status:    {broker.order_status(order_id)}")
        broker.cancel_order(order_id)
        print(f"  cancelled order {order_id}")
        broker.disconnect()
    finally:
        gateway.kill()
        gateway.wait()


def main() -> None:
    show_module()
    ex = trading_session()
    replay_from_json(ex)
    portfolio_session()
    section("ITCH 5.0 feed replay")
    itch_replay.main(sys.argv[1:])
    analytics()
    weight_backtest()
    valuation()
    risk_check()
    broker_session()


if __name__ == "__main__":
    main()
