"""Synthetic OHLCV bars for the Python tests and benchmarks (NumPy only).

The recipe of testing/bars.h, drawn from NumPy's generator: a seeded random walk
of closes with a range around each close, an open inside the range and a volume.
The tests find this module through pytest's `pythonpath`; a benchmark run as a
script puts this folder on `sys.path` itself.
"""

import numpy as np

SEED = 20240611

OHLC = ("open", "high", "low", "close")


def make_bars(n, seed=SEED):
    """n bars as float64 arrays under "open", "high", "low", "close" and "volume",
    with low <= open, close <= high and positive prices.

    The columns are drawn one after the other: the closes' steps (within 1%), the
    range (up to 1% of the close), where high and low fall in it, the volume
    (whole numbers in [1000, 100000)), and last where the open falls between low
    and high, so the other columns do not depend on whether the open is read.
    """
    rng = np.random.default_rng(seed)
    close = 100.0 * np.cumprod(1.0 + (rng.random(n) - 0.5) * 0.02)
    span = close * 0.01 * rng.random(n)
    high = close + span * rng.random(n)
    low = close - span * rng.random(n)
    volume = np.floor(1000.0 + 99000.0 * rng.random(n))
    open_ = np.minimum(low + (high - low) * rng.random(n), high)  # an ulp above high, once in a while
    return {"open": open_, "high": high, "low": low, "close": close, "volume": volume}
