"""Rank statistics: Spearman's rho against SciPy, the quantile spread and the
Deflated Sharpe Ratio on worked cases, their signatures and docstrings."""

import array
import math

import numpy as np
import pytest
from scipy import stats as sps

import tessarin
from analytics_support import MutatingNumber, run_docstring_examples, same

NAN = float("nan")

FUNCTIONS = [
    ("py_spearman", "(x, y)", "Compute Spearman rank correlation with two-tailed p-value."),
    ("py_quintile_spread", "(scores, returns, n_quantiles=5)",
     "Compute quintile spread (top quintile mean - bottom quintile mean)."),
    ("py_deflated_sharpe", "(sharpe, n_trials, skewness, kurtosis)", "Compute the Deflated Sharpe Ratio."),
]


@pytest.mark.parametrize("name, signature, first_sentence", FUNCTIONS)
def test_signature_docstring_and_examples(name, signature, first_sentence):
    fn = getattr(tessarin, name)
    assert fn.__text_signature__ == signature
    assert fn.__doc__.startswith(first_sentence + "\n")
    assert run_docstring_examples(fn) == 0


def test_spearman_docstring_names_the_scipy_call():
    assert "scipy.stats.spearmanr(x, y)" in tessarin.py_spearman.__doc__
    assert "average-rank" in tessarin.py_spearman.__doc__


# ---- Spearman ---------------------------------------------------------------------------


@pytest.mark.parametrize(
    "x, y, expected",
    [
        ([1.0, 2.0], [1.0, 2.0], (NAN, NAN)),  # fewer than three pairs
        ([1.0, 2.0, 3.0], [1.0, 2.0], (NAN, NAN)),  # unequal lengths
        ([2.0, 2.0, 2.0, 2.0], [1.0, 2.0, 3.0, 4.0], (NAN, NAN)),  # constant x
        ([1.0, 2.0, 3.0, 4.0], [5.0, 5.0, 5.0, 5.0], (NAN, NAN)),  # constant y
        ([1.0, NAN, 3.0, 4.0], [1.0, 2.0, 3.0, 4.0], (NAN, NAN)),
        ([1.0, 2.0, 3.0, 4.0, 5.0], [1.0, 8.0, 27.0, 64.0, 125.0], (1.0, 0.0)),  # increasing
        ([1.0, 2.0, 3.0, 4.0, 5.0], [5.0, 3.0, 1.0, -1.0, -9.0], (-1.0, 0.0)),  # decreasing
        ([], [], (NAN, NAN)),
    ],
)
def test_spearman_edge_cases(x, y, expected):
    rho, p = tessarin.py_spearman(x, y)
    assert same(rho, expected[0]) and same(p, expected[1])


def spearman_inputs(seed, n, ties):
    rng = np.random.default_rng(seed)
    if ties:
        x = rng.integers(0, max(2, n // 4), n).astype(float)
        y = (x + rng.integers(0, 3, n)).astype(float)
    else:
        x = rng.standard_normal(n)
        y = 0.3 * x + rng.standard_normal(n)
    return x, y


@pytest.mark.parametrize("ties", [False, True], ids=["no-ties", "ties"])
@pytest.mark.parametrize("n", [3, 4, 7, 30, 500, 5000])
@pytest.mark.parametrize("seed", [1, 2, 3])
def test_spearman_matches_scipy(seed, n, ties):
    x, y = spearman_inputs(seed, n, ties)
    rho, p = tessarin.py_spearman(x, y)
    expected = sps.spearmanr(x, y)
    assert rho == pytest.approx(expected.statistic, rel=1e-12, abs=1e-15)
    assert p == pytest.approx(expected.pvalue, rel=1e-9, abs=1e-300)


def test_spearman_reads_any_sequence_of_numbers_alike():
    x, y = spearman_inputs(7, 50, True)
    reference = tessarin.py_spearman(x, y)
    assert tessarin.py_spearman(x.tolist(), tuple(y.tolist())) == reference
    assert tessarin.py_spearman(array.array("d", x), y.astype(np.float32).astype(float)) == reference
    assert tessarin.py_spearman([int(v) for v in x], y[::1]) == reference  # ints convert
    assert tessarin.py_spearman(x[::-1][::-1], y) == reference  # a strided view


@pytest.mark.parametrize("bad", ["abc", 3.0, None, [1.0, "a", 2.0]])
def test_spearman_refuses_what_is_not_a_series(bad):
    with pytest.raises(TypeError, match="argument 'x'"):
        tessarin.py_spearman(bad, [1.0, 2.0, 3.0])


def test_conversion_survives_a_list_changed_by_an_element():
    x = [1.0, 2.0, 3.0, 4.0]
    x.insert(1, MutatingNumber(x))
    rho, p = tessarin.py_spearman(x, [1.0, 2.0, 3.0, 4.0, 5.0])
    assert math.isnan(rho) and math.isnan(p)  # the list shrank to two values: lengths differ


# ---- quintile spread --------------------------------------------------------------------


RETURNS_10 = [float(v) for v in range(10)]  # return i for the asset of score rank i


@pytest.mark.parametrize(
    "scores, returns, n_quantiles, expected",
    [
        # Groups of 3: top 7, 8, 9, bottom 0, 1, 2; the middle four unused.
        (list(range(10)), RETURNS_10, 3, (7 + 8 + 9) / 3 - (0 + 1 + 2) / 3),
        (list(range(10)), RETURNS_10, 5, (8 + 9) / 2 - (0 + 1) / 2),
        (list(range(10))[::-1], RETURNS_10, 5, (1 + 0) / 2 - (9 + 8) / 2),  # reversed scores
        (list(range(10)), RETURNS_10, 1, 0.0),
        (list(range(10)), RETURNS_10, 10, 9.0),
        # Equal scores keep their input order: bottom is the first two, top the last two.
        ([1.0] * 10, RETURNS_10, 5, (8 + 9) / 2 - (0 + 1) / 2),
        (list(range(10)), RETURNS_10, 0, NAN),
        (list(range(10)), RETURNS_10, 11, NAN),
        (list(range(10)), RETURNS_10[:9], 5, NAN),
        ([0.0, NAN, 2.0], [1.0, 2.0, 3.0], 1, NAN),
        ([0.0, 1.0, 2.0], [1.0, NAN, 3.0], 1, NAN),
        ([], [], 1, NAN),
    ],
)
def test_quintile_spread_cases(scores, returns, n_quantiles, expected):
    assert same(tessarin.py_quintile_spread(scores, returns, n_quantiles), expected)


def test_quintile_spread_defaults_to_five_groups_and_refuses_negative_counts():
    assert tessarin.py_quintile_spread(list(range(10)), RETURNS_10) == 8.0
    with pytest.raises(OverflowError):
        tessarin.py_quintile_spread([1.0], [1.0], -1)
    with pytest.raises(TypeError):
        tessarin.py_quintile_spread([1.0], [1.0], 2.0)


# ---- Deflated Sharpe Ratio --------------------------------------------------------------

EULER = 0.5772156649015329


def reference_dsr(sharpe, n, skew, kurt):
    """The same statistic through SciPy's exact normal distribution."""
    sigma = math.sqrt((1 - sharpe * skew + sharpe**2 * (kurt - 1) / 4) / (n - 1))
    e_max = (1 - EULER) * sps.norm.ppf(1 - 1 / n) + EULER * sps.norm.ppf(1 - 1 / (math.e * n))
    return sps.norm.cdf((sharpe - sigma * e_max) / sigma)


@pytest.mark.parametrize(
    "sharpe, n, skew, kurt",
    [(1.5, 20, 0.0, 3.0), (0.1, 100, -0.5, 6.0), (0.5, 1000, 0.3, 4.0), (0.0, 2, 0.0, 3.0), (2.0, 5, 1.0, 10.0)],
)
def test_deflated_sharpe_matches_the_exact_normal_within_the_approximations(sharpe, n, skew, kurt):
    # Acklam's inverse (1.15e-9 relative) and the erf approximation (1.5e-7).
    assert tessarin.py_deflated_sharpe(sharpe, n, skew, kurt) == pytest.approx(
        reference_dsr(sharpe, n, skew, kurt), abs=3e-7)


@pytest.mark.parametrize(
    "args, expected",
    [
        ((1.5, 20, 0.0, 3.0), pytest.approx(0.99512, abs=5e-6)),
        ((1.5, 1, 0.0, 3.0), 1.5),  # one trial: the ratio itself
        ((-2.0, 1, 0.0, -1.0), -2.0),
        ((-0.1, 20, 0.0, 3.0), NAN),
        ((1.5, 0, 0.0, 3.0), NAN),
        ((1.5, 20, 0.0, 0.0), NAN),
        ((1.5, 20, 0.0, -3.0), NAN),
        ((math.inf, 20, 0.0, 3.0), NAN),
        ((1.5, 20, NAN, 3.0), NAN),
        ((1.5, 20, 0.0, math.inf), NAN),
        ((1.0, 20, 10.0, 3.0), NAN),  # 1 - SR * skew + ... is negative: no variance
    ],
)
def test_deflated_sharpe_cases(args, expected):
    result = tessarin.py_deflated_sharpe(*args)
    if isinstance(expected, float) and math.isnan(expected):
        assert math.isnan(result)
    else:
        assert result == expected


def test_deflated_sharpe_one_trial_passes_nan_through():
    assert math.isnan(tessarin.py_deflated_sharpe(NAN, 1, 0.0, 3.0))


def test_deflated_sharpe_argument_conversion():
    assert tessarin.py_deflated_sharpe(sharpe=1, n_trials=20, skewness=0, kurtosis=3) == \
        tessarin.py_deflated_sharpe(1.0, 20, 0.0, 3.0)
    with pytest.raises(OverflowError):
        tessarin.py_deflated_sharpe(1.0, -1, 0.0, 3.0)
    with pytest.raises(TypeError):
        tessarin.py_deflated_sharpe(1.0, 20, "0", 3.0)
