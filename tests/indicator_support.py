"""Shared data and comparisons for the indicator tests."""

import math

NAN = math.nan

SERIES_PARAMS = ("high", "low", "close", "volume")


def outputs(result):
    """The output lists of a single- or multi-output result."""
    return list(result) if isinstance(result, tuple) else [result]


def same_floats(actual, expected):
    """Equal element by element, NaN matching NaN, and bit-exact otherwise."""
    if len(actual) != len(expected):
        return False
    for a, e in zip(actual, expected):
        if math.isnan(e):
            if not math.isnan(a):
                return False
        elif a != e:
            return False
    return True


def same_result(actual, expected):
    if isinstance(expected, tuple):
        return (
            isinstance(actual, tuple)
            and len(actual) == len(expected)
            and all(same_floats(a, e) for a, e in zip(actual, expected))
        )
    return isinstance(actual, list) and same_floats(actual, expected)


def first_defined(values):
    """Index of the first non-NaN value, or len(values) when there is none."""
    for i, v in enumerate(values):
        if not math.isnan(v):
            return i
    return len(values)
