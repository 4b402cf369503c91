"""Cost of the float-series argument conversion, seen through `py_sma`.

`py_sma(x, 30)` on 1M values held in each input kind users pass: the float64
array (read in place, the reference), a float32 array, an int64 array, a strided
float64 view, a pandas Series (float64, DatetimeIndex) and a Python list. The
kernel and the result list cost the same in every row, so the difference from
the float64 row is the conversion. Times are the best of a few calls, CPU time
of the calling thread, with the result freed outside the timed region.

Usage: python bench/series_input_bench.py [values] [repetitions]
Needs `pip install numpy pandas`; the module itself depends on neither.
"""

import gc
import sys
import time

import numpy as np

import tessarin

try:
    import pandas as pd
except ImportError:  # pragma: no cover - optional input kind only
    sys.exit("pandas is not installed: pip install pandas")

PERIOD = 30


def timed(call):
    start = time.thread_time()
    result = call()
    seconds = time.thread_time() - start
    del result
    return seconds


def inputs(n):
    rng = np.random.default_rng(1)
    close = 100.0 + np.cumsum(rng.standard_normal(n))
    every_other = 100.0 + np.cumsum(rng.standard_normal(2 * n))
    index = pd.date_range("2020-01-01", periods=n, freq="min")
    return [
        ("float64 array", close),
        ("float32 array", close.astype(np.float32)),
        ("int64 array", close.astype(np.int64)),
        ("float64 strided view (step 2)", every_other[::2]),
        ("pandas Series float64, DatetimeIndex", pd.Series(close, index=index)),
        ("list of float", close.tolist()),
    ]


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    print(f"tessarin {tessarin.__version__}, numpy {np.__version__}, pandas {pd.__version__}: "
          f"py_sma(x, {PERIOD}) on {n} values, best of {reps}, thread CPU ms")
    print("| input | ms | / float64 array |")
    print("|---|---:|---:|")
    gc.disable()  # every row builds the same result list
    reference = None
    for name, series in inputs(n):
        best = min(timed(lambda: tessarin.py_sma(series, PERIOD)) for _ in range(reps))
        reference = reference or best
        print(f"| {name} | {best * 1e3:.1f} | {best / reference:.2f} |")
    gc.enable()


if __name__ == "__main__":
    main()
