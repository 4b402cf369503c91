"""Float-series arguments: every input kind users pass gives the result of the
same values as a float64 array, buffers and array likes are read without a
Python call per element, and what is not a series is refused."""

import array

import numpy as np
import pytest
from hypothesis import given
from hypothesis import strategies as st
from hypothesis.extra import numpy as hnp

import tessarin
from indicator_support import same_floats, same_result

try:
    import pandas as pd
except ImportError:  # pandas is a test-only dependency: its rows skip without it
    pd = None

needs_pandas = pytest.mark.skipif(pd is None, reason="pandas is not installed")

# Values that float32 and int64 cannot hold exactly, so a conversion that went
# through another path than the float64 one would show.
VALUES = np.array([100.1, 101.7, 99.3, 102.9, 98.45, 103.3, 104.05, 97.6])
N = len(VALUES)


def spaced(values, step):
    """A strided view of `values`: every `step`-th element of a larger array."""
    holder = np.full(len(values) * step, -1.0, dtype=values.dtype)
    holder[::step] = values
    return holder[::step]


def unaligned(values):
    """A float64 array whose data starts one byte past an aligned address."""
    raw = np.zeros(len(values) * 8 + 1, dtype=np.uint8)
    raw[1:] = np.frombuffer(values.astype(np.float64).tobytes(), dtype=np.uint8)
    view = np.frombuffer(raw.data, dtype=np.float64, count=len(values), offset=1)
    assert not view.flags.aligned
    return view


def series(values, **index):
    return pd.Series(values, **index)


# (id, factory of the input from VALUES); each must equal the float64 result of
# np.asarray(input, dtype=np.float64).
CASES = [
    ("float64", lambda v: v.copy()),
    ("float32", lambda v: v.astype(np.float32)),
    ("int64", lambda v: (v * 1000).astype(np.int64)),
    ("int8", lambda v: (v - 100).astype(np.int8)),
    ("uint16", lambda v: (v * 100).astype(np.uint16)),
    ("uint64 past 2**53", lambda v: (v * 1e17).astype(np.uint64)),
    ("bool", lambda v: v > 100.5),
    ("strided float64", lambda v: spaced(v, 3)),
    ("strided float32", lambda v: spaced(v.astype(np.float32), 2)),
    ("reversed view", lambda v: v[::-1].copy()[::-1]),
    ("unaligned float64", unaligned),
    ("big-endian float64", lambda v: v.astype(">f8")),
    ("array.array float", lambda v: array.array("f", v)),
    ("memoryview int32", lambda v: memoryview((v * 10).astype(np.int32))),
    ("empty float32", lambda v: v[:0].astype(np.float32)),
    pytest.param("Series RangeIndex", lambda v: series(v), marks=needs_pandas),
    pytest.param("Series DatetimeIndex",
                 lambda v: series(v, index=pd.date_range("2024-01-01", periods=len(v), freq="D")),
                 marks=needs_pandas),
    pytest.param("Series index from 10", lambda v: series(v, index=range(10, 10 + len(v))),
                 marks=needs_pandas),
    pytest.param("Series descending index", lambda v: series(v, index=range(len(v), 0, -1)),
                 marks=needs_pandas),
    pytest.param("Series float32", lambda v: series(v.astype(np.float32)), marks=needs_pandas),
    pytest.param("Series int64", lambda v: series((v * 1000).astype(np.int64)), marks=needs_pandas),
    pytest.param("Series nullable Int64", lambda v: series((v * 1000).astype(np.int64), dtype="Int64"),
                 marks=needs_pandas),
    pytest.param("Series slice", lambda v: series(np.repeat(v, 2), index=range(100, 100 + 2 * len(v))).iloc[::2],
                 marks=needs_pandas),
    pytest.param("empty Series", lambda v: series(v[:0]), marks=needs_pandas),
]


def case_ids(cases):
    return [c.values[0] if hasattr(c, "values") else c[0] for c in cases]


@pytest.mark.parametrize("name, make", CASES, ids=case_ids(CASES))
def test_every_input_kind_gives_the_float64_result(name, make):
    x = make(VALUES)
    reference = np.asarray(x, dtype=np.float64).copy()
    assert same_floats(tessarin.py_sma(x, 3), tessarin.py_sma(reference, 3))
    assert same_result(tessarin.py_bbands(x, 3), tessarin.py_bbands(reference, 3))
    assert same_floats(tessarin.py_sma_panel(x, 2, 2), tessarin.py_sma_panel(reference, 2, 2))


NUMERIC_DTYPES = ["f8", "f4", "i1", "i2", "i4", "i8", "u1", "u2", "u4", "u8", "?", "<f8", "=i4"]


@given(
    values=hnp.arrays(st.sampled_from(NUMERIC_DTYPES), st.integers(0, 40)),
    step=st.integers(-3, 3).filter(bool),
    start=st.integers(0, 2),
)
def test_any_numeric_view_gives_the_result_of_its_float64_copy(values, step, start):
    view = values[start::step]
    reference = view.astype(np.float64)  # a contiguous copy: the in-place path
    assert same_floats(tessarin.py_sma(view, 2), tessarin.py_sma(reference, 2))
    assert same_floats(tessarin.py_trange(view, view, view), tessarin.py_trange(reference, reference, reference))


@needs_pandas
def test_each_series_parameter_takes_its_own_input_kind():
    h, l, c = VALUES + 1.0, VALUES - 1.0, VALUES  # noqa: E741
    mixed = tessarin.py_atr(h.astype(np.float32), pd.Series(l, index=range(5, 5 + N)), c.tolist(), 3)
    assert same_floats(mixed, tessarin.py_atr(h.astype(np.float32).astype(np.float64), l, c, 3))


class OnlyArray:
    """An array like that can be read only through __array__, and counts the calls."""

    def __init__(self, values):
        self.values = values
        self.calls = 0

    def __array__(self, dtype=None, copy=None):
        self.calls += 1
        return np.array(self.values)  # a new array each time: nothing else keeps it alive

    def __len__(self):
        return len(self.values)

    def __getitem__(self, index):
        raise AssertionError("element read through Python")

    def __iter__(self):
        raise AssertionError("element read through Python")


@pytest.mark.parametrize("dtype", [np.float64, np.float32, np.int64])
def test_array_likes_are_converted_once_through_array(dtype):
    x = OnlyArray(VALUES.astype(dtype))
    assert same_floats(tessarin.py_sma(x, 3), tessarin.py_sma(VALUES.astype(dtype).astype(np.float64), 3))
    assert x.calls == 1


class NoItemAccess(np.ndarray):
    """An array whose elements cannot be read one by one from Python."""

    def __getitem__(self, index):
        raise AssertionError("element read through Python")

    def __iter__(self):
        raise AssertionError("element read through Python")


@pytest.mark.parametrize("make", [lambda v: v.astype(np.float32), lambda v: spaced(v, 2), lambda v: v > 100.5],
                         ids=["float32", "strided", "bool"])
def test_converted_buffers_make_no_python_call_per_element(make):
    x = make(VALUES)
    assert same_floats(tessarin.py_sma(x.view(NoItemAccess), 3), tessarin.py_sma(x.astype(np.float64), 3))


@needs_pandas
def test_series_values_are_read_by_position_not_label():
    # Label 0 is the last value: a label-based read would start there.
    x = pd.Series(VALUES, index=range(N - 1, -1, -1))
    assert same_floats(tessarin.py_sma(x, 3), tessarin.py_sma(VALUES, 3))


def refused_cases():
    cases = [
        ("2-D array", lambda: np.ones((4, 2)),
         "expected a one-dimensional series, got a 2-dimensional numpy.ndarray"),
        ("3-D array", lambda: np.ones((2, 2, 2), dtype=np.float32),
         "expected a one-dimensional series, got a 3-dimensional numpy.ndarray"),
        ("2-D memoryview", lambda: memoryview(np.ones((4, 2))),
         "expected a one-dimensional series, got a 2-dimensional memoryview"),
        ("2-D via __array__", lambda: OnlyArray(np.ones((4, 2))),
         "expected a one-dimensional series, got a 2-dimensional OnlyArray"),
        ("NumPy scalar", lambda: np.float64(1.0), "expected a sequence of floats, got numpy.float64"),
        ("str", lambda: "1.0", "expected a sequence of floats, got str"),
        ("None", lambda: None, "expected a sequence of floats, got NoneType"),
        ("None in object array", lambda: np.array([1.0, None]), "must be real number, not NoneType"),
    ]
    if pd is not None:
        cases += [
            ("DataFrame", lambda: pd.DataFrame({"a": VALUES, "b": VALUES}),
             "expected a one-dimensional series, got a 2-dimensional DataFrame"),
            ("pd.NA in Float64 Series", lambda: pd.Series([1.0, pd.NA, 2.0], dtype="Float64"),
             "must be real number, not NAType"),
            ("pd.NA in Int64 Series", lambda: pd.Series([1, pd.NA, 2], dtype="Int64"),
             "must be real number, not NAType"),
            ("None in object Series", lambda: pd.Series([1.0, None], dtype=object),
             "must be real number, not NoneType"),
        ]
    return cases


@pytest.mark.parametrize("name, make, message", refused_cases(), ids=[c[0] for c in refused_cases()])
def test_what_is_not_a_numeric_series_is_a_type_error(name, make, message):
    with pytest.raises(TypeError) as info:
        tessarin.py_sma(make(), 2)
    assert str(info.value) == f"argument 'close': {message}"


class FailingArray:
    def __array__(self, dtype=None, copy=None):
        raise ValueError("no array today")


def test_an_error_inside_array_propagates_with_the_parameter_named():
    with pytest.raises(ValueError) as info:
        tessarin.py_obv(VALUES, FailingArray())
    assert str(info.value) == "argument 'volume': no array today"


def test_in_place_view_keeps_the_array_alive_and_unchanged():
    x = np.array(VALUES)
    before = x.copy()
    result = tessarin.py_sma(x, 3)
    assert np.array_equal(x, before) and same_floats(result, tessarin.py_sma(VALUES.tolist(), 3))
