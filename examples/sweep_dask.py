"""A parameter grid of weight-schedule backtests on a Dask cluster.

Each task runs one tessarin.backtest_weights over the same built-in prices and
weights with its own no-trade band, quantity step and trailing-stop level, and
returns the run's metrics as plain data. The schedules travel to the workers
once, as plain tuples (scattered to every worker); each task builds the module's
BarPrices from them in its own process.

    python examples/sweep_dask.py                        # a local cluster of 2 worker processes
    python examples/sweep_dask.py --workers 4
    python examples/sweep_dask.py --address tcp://scheduler.example:8786   # an existing cluster

Every worker of a real cluster needs tessarin installed; this script's functions
travel with the tasks.
"""

import argparse
import itertools
import random

import tessarin

METRIC_FIELDS = ("total_return", "cagr", "volatility", "sharpe", "sortino", "max_drawdown", "calmar",
                 "num_periods", "win_rate")


def make_data(n_symbols=20, n_periods=504, rebalance_every=21, seed=7):
    """Daily bars of a seeded random walk and a momentum weight schedule that
    changes every `rebalance_every` periods, as plain tuples and floats."""
    rng = random.Random(seed)
    symbols = [f"S{i:03d}" for i in range(n_symbols)]
    price = {s: rng.randint(2_000, 20_000) for s in symbols}
    bars, weights, current = [], [], []
    for k in range(n_periods):
        row = []
        for s in symbols:
            open_ = price[s]
            close = max(100, round(open_ * (1 + rng.gauss(0.0003, 0.02))))
            high = max(open_, close) + rng.randint(0, 50)
            low = max(1, min(open_, close) - rng.randint(0, 50))
            row.append((s, (open_, high, low, close)))
            price[s] = close
        bars.append(row)
        if k % rebalance_every == 0 and k >= rebalance_every:
            past = dict((s, b[3]) for s, b in bars[k - rebalance_every])
            momentum = sorted(symbols, key=lambda s: price[s] / past[s], reverse=True)
            top = momentum[: n_symbols // 4]
            current = [(s, 0.95 / len(top)) for s in top]
        weights.append(list(current))
    return {"weights": weights, "bars": bars}


def grid():
    """No-trade band (bps) x quantity step (micro-shares) x trailing stop."""
    bands = [0.0, 25.0, 100.0]
    steps = [1_000_000, 100_000]
    stops = [None, 0.05, 0.1]
    return [{"no_trade_band_bps": b, "quantity_step": q, "trailing_stop_pct": t}
            for b, q, t in itertools.product(bands, steps, stops)]


def run_one(params, data):
    """One backtest: plain parameters and data in, plain metrics out."""
    price_schedule = [[(s, tessarin.BarPrices(*b)) for s, b in row] for row in data["bars"]]
    stop = params["trailing_stop_pct"]
    result = tessarin.backtest_weights(
        data["weights"], price_schedule, 100_000_000, tessarin.CostModel(2.0, 1.0, 100),
        tessarin.FillPolicy.next_bar_open(),
        stop_cfg=None if stop is None else {"trailing_stop_pct": stop},
        quantity_step=params["quantity_step"], no_trade_band_bps=params["no_trade_band_bps"])
    m = result["metrics"]
    metrics = None if m is None else {f: getattr(m, f) for f in METRIC_FIELDS}
    return {"params": params, "metrics": metrics, "final_cash": result["final_cash"],
            "final_equity": result["equity_curve"][-1], "stop_exits": len(result["stop_events"])}


def run_in_process(params_list, data):
    return [run_one(p, data) for p in params_list]


def run_on_cluster(params_list, data, address=None, workers=2):
    """The grid on the cluster at `address`, or on a new LocalCluster of
    `workers` single-threaded worker processes; results in grid order."""
    from dask.distributed import Client, LocalCluster

    cluster = None
    if address is None:
        cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None)
        address = cluster
    try:
        with Client(address) as client:
            shared = client.scatter(data, broadcast=True)
            futures = client.map(run_one, params_list, data=shared, pure=False)
            return client.gather(futures)
    finally:
        if cluster is not None:
            cluster.close()


def best_runs(results, n=5):
    ranked = [r for r in results if r["metrics"] is not None]
    return sorted(ranked, key=lambda r: r["metrics"]["sharpe"], reverse=True)[:n]


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--address", help="scheduler address of an existing cluster (default: a local one)")
    parser.add_argument("--workers", type=int, default=2, help="worker processes of the local cluster")
    args = parser.parse_args(argv)
    data = make_data()
    results = run_on_cluster(grid(), data, args.address, args.workers)
    print(f"{len(results)} runs; best by Sharpe ratio:")
    for r in best_runs(results):
        p, m = r["params"], r["metrics"]
        print(f"  band {p['no_trade_band_bps']:>5} bps  step {p['quantity_step']:>9}  "
              f"trailing stop {p['trailing_stop_pct']!s:>4}  sharpe {m['sharpe']:6.3f}  "
              f"return {m['total_return']:7.2%}  max drawdown {m['max_drawdown']:6.2%}  "
              f"stop exits {r['stop_exits']}")
    return results


if __name__ == "__main__":
    main()
