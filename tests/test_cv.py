"""Time-series cross-validation splits against scikit-learn's TimeSeriesSplit."""

import pytest
from sklearn.model_selection import TimeSeriesSplit

import tessarin
from analytics_support import run_docstring_examples

split = tessarin.py_time_series_split


def test_signature_docstring_and_example():
    assert split.__text_signature__ == "(n_samples, n_splits=5)"
    assert split.__doc__.startswith("Expanding-window time series cross-validation splits.\n")
    assert "sklearn.model_selection.TimeSeriesSplit" in split.__doc__
    assert "(train_indices, test_indices)" in split.__doc__
    assert run_docstring_examples(split) == 0


def test_worked_examples():
    assert split(10, 3) == [
        (list(range(4)), [4, 5]),
        (list(range(6)), [6, 7]),
        (list(range(8)), [8, 9]),
    ]
    splits = split(100)
    assert len(splits) == 5
    assert len(splits[0][0]) == 20 and all(len(test) == 16 for _, test in splits)
    assert splits[-1][1][-1] == 99


@pytest.mark.parametrize("n_samples, n_splits", [(10, 1), (1, 5), (1, 2), (0, 2), (5, 5), (5, 7), (3, 2**64 - 1)])
def test_invalid_arguments_give_an_empty_list(n_samples, n_splits):
    assert split(n_samples, n_splits) == []


SIZES = [(n, k) for n in (3, 4, 5, 6, 7, 10, 11, 17, 50, 99, 100, 101, 257) for k in (2, 3, 4, 5, 7, 10, 16)
         if k < n]


@pytest.mark.parametrize("n_samples, n_splits", SIZES)
def test_matches_scikit_learn(n_samples, n_splits):
    expected = [(train.tolist(), test.tolist())
                for train, test in TimeSeriesSplit(n_splits=n_splits).split(range(n_samples))]
    assert split(n_samples, n_splits) == expected


def test_result_types():
    result = split(6, 2)
    assert type(result) is list
    assert all(type(s) is tuple and len(s) == 2 for s in result)
    assert all(type(i) is int for s in result for part in s for i in part)


@pytest.mark.parametrize("args, error", [((-1, 2), OverflowError), ((10, -2), OverflowError),
                                         ((10.0, 2), TypeError), ((), TypeError)])
def test_argument_errors(args, error):
    with pytest.raises(error):
        split(*args)
