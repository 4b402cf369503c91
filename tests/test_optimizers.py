"""The six portfolio optimizers from Python: registration under both names,
argument conversion, the symbol rules, worked cases, invariants of every
weight vector, and the interpreter lock released during the computation."""

import math
import sys
import threading
import time

import numpy as np
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import tessarin
from analytics_support import MutatingNumber

# (plain name, parameters after the matrix and the symbols)
OPTIMIZERS = [
    ("optimize_min_variance", ""),
    ("optimize_max_sharpe", ", risk_free=0.0"),
    ("optimize_risk_parity", ""),
    ("inverse_cvar_weights", ", alpha=0.95"),
    ("inverse_cdar_weights", ", alpha=0.95"),
    ("optimize_hrp", ""),
]
NAMES = [name for name, _ in OPTIMIZERS]
BOTH_NAMES = [n for name in NAMES for n in (name, "py_" + name)]

# Sample variances 4/3 and 16/3, covariance 0.
TWO_ASSETS = [[1.0, 2.0], [-1.0, 2.0], [1.0, -2.0], [-1.0, -2.0]]


def seeded_returns(t, n, seed=7, scale=0.01):
    """Daily-like returns with a common factor, so assets correlate."""
    rng = np.random.default_rng(seed)
    market = rng.standard_normal((t, 1))
    loadings = rng.uniform(0.2, 1.2, n)
    return scale * (market * loadings + rng.standard_normal((t, n)))


def symbols(n):
    return [f"S{i}" for i in range(n)]


def weights(name, matrix, **kwargs):
    result = getattr(tessarin, name)(matrix, symbols(len(matrix[0])), **kwargs)
    return [result[s] for s in symbols(len(matrix[0]))]


@pytest.mark.parametrize("name, extra", OPTIMIZERS)
def test_both_names_with_signature_and_no_docstring(name, extra):
    for n in (name, "py_" + name):
        fn = getattr(tessarin, n)
        assert fn.__name__ == n
        assert fn.__text_signature__ == f"(returns_matrix, symbols{extra})"
        assert fn.__doc__ is None


@pytest.mark.parametrize("name", NAMES)
def test_plain_and_prefixed_names_agree(name):
    m = seeded_returns(60, 5)
    assert getattr(tessarin, name)(m, symbols(5)) == getattr(tessarin, "py_" + name)(m, symbols(5))


# ---- worked cases -----------------------------------------------------------------------


def test_min_variance_and_risk_parity_on_uncorrelated_assets():
    assert weights("optimize_min_variance", TWO_ASSETS) == pytest.approx([0.8, 0.2], abs=1e-6)
    assert weights("optimize_risk_parity", TWO_ASSETS) == pytest.approx([2 / 3, 1 / 3], abs=1e-6)


def test_min_variance_step_does_not_scale_with_the_covariance():
    small = (np.array(TWO_ASSETS) / 100).tolist()  # variances near 1e-4
    w = weights("optimize_min_variance", small)
    assert 0.5 < w[0] < 0.55  # still close to equal weights after 350 steps
    # Risk parity is scale-free.
    assert weights("optimize_risk_parity", small) == pytest.approx([2 / 3, 1 / 3], abs=1e-6)


def test_max_sharpe_falls_back_to_min_variance_without_excess_return():
    m = seeded_returns(100, 4)
    above_all = float(m.mean(axis=0).max()) + 0.001
    assert tessarin.optimize_max_sharpe(m, symbols(4), risk_free=above_all) == \
        tessarin.optimize_min_variance(m, symbols(4))


def test_max_sharpe_reaches_the_tangency_portfolio():
    rng = np.random.default_rng(4)
    m = rng.standard_normal((500, 4)) * 0.01 + np.array([0.002, 0.001, 0.0005, 0.001])
    # Every weight of the unconstrained optimum, Σ⁻¹μ normalised, is positive here,
    # so the long-only ascent ends there too.
    tangency = np.linalg.solve(np.cov(m, rowvar=False), m.mean(axis=0))
    assert weights("optimize_max_sharpe", m) == pytest.approx(tangency / tangency.sum(), abs=1e-5)


def test_hrp_clusters_correlated_assets_and_bisects_the_order():
    rng = np.random.default_rng(11)
    base = rng.standard_normal(300)
    m = np.column_stack([base + 0.05 * rng.standard_normal(300), 2 * rng.standard_normal(300),
                         base + 0.05 * rng.standard_normal(300)])
    w = weights("optimize_hrp", m)
    # Assets 0 and 2 merge first; the leaf order is 1, 0, 2 and the first
    # bisection splits {1} from {0, 2}, each side taking a share inverse to its
    # (inverse-variance portfolio's) variance.
    cov = np.cov(m, rowvar=False)
    cov[np.diag_indices(3)] += np.trace(cov) * 1e-6 / 3
    u = 1 / np.diag(cov)[[0, 2]]
    u /= u.sum()
    v_pair = u @ cov[np.ix_([0, 2], [0, 2])] @ u
    v_single = cov[1, 1]
    alpha = 1 - v_single / (v_single + v_pair)
    assert w[1] == pytest.approx(alpha, rel=1e-12)
    assert w[0] + w[2] == pytest.approx(1 - alpha, rel=1e-12)


def test_inverse_cvar_gives_a_riskless_asset_nearly_everything():
    m = [[0.01, -0.02], [0.02, 0.01], [0.0, -0.03], [0.03, 0.02]]
    w = weights("inverse_cvar_weights", m)
    assert w[0] > 1 - 1e-5  # risk floored at 1e-8 against about 0.03


@pytest.mark.parametrize("name", ["inverse_cvar_weights", "inverse_cdar_weights"])
@pytest.mark.parametrize("alpha, same_as", [(0.2, 0.5), (-3.0, 0.5), (0.9999, 0.999), (2.0, 0.999)])
def test_tail_alpha_is_clamped(name, alpha, same_as):
    m = seeded_returns(200, 4)
    fn = getattr(tessarin, name)
    assert fn(m, symbols(4), alpha=alpha) == fn(m, symbols(4), alpha=same_as)


def test_tail_weights_on_a_small_case():
    # Losses per asset: [0.1, 0, 0.02, 0] and [0, 0.05, 0, 0.01]; alpha 0.5 takes the
    # two largest: CVaR 0.06 and 0.03, weights inverse to them.
    m = [[-0.1, 0.01], [0.05, -0.05], [-0.02, 0.02], [0.01, -0.01]]
    assert weights("inverse_cvar_weights", m, alpha=0.5) == pytest.approx([1 / 3, 2 / 3], rel=1e-12)


# ---- symbols and invalid matrices -------------------------------------------------------


@pytest.mark.parametrize("name", BOTH_NAMES)
@pytest.mark.parametrize(
    "matrix, syms, expected_keys",
    [
        (TWO_ASSETS, ["A", "  ", "B"], ["A", "B"]),  # blank entries are dropped
        (TWO_ASSETS, ["A", "", "\u3000\t", "B"], ["A", "B"]),  # Unicode white space too
        (TWO_ASSETS, [" A ", "B"], [" A ", "B"]),  # kept exactly, spaces included
        (TWO_ASSETS, ["A", "B", "C"], []),  # more symbols than assets
        (TWO_ASSETS, ["A"], []),
        (TWO_ASSETS, [" ", ""], []),
        ([[0.1], [0.2], [-0.1]], ["X"], ["X"]),
        ([[0.1, 0.2]], ["A", "B"], []),  # one row
        ([[0.1, 0.2], [0.3]], ["A", "B"], []),  # ragged
        ([[0.1, 0.2], [0.3, 0.1, 0.2]], ["A", "B"], []),
        ([[0.1, float("nan")], [0.3, 0.1]], ["A", "B"], []),
        ([[0.1, float("inf")], [0.3, 0.1]], ["A", "B"], []),
        ([[], []], [], []),
        ([], [], []),
        (np.zeros((3, 0)), [], []),
    ],
)
def test_symbols_and_invalid_matrices(name, matrix, syms, expected_keys):
    result = getattr(tessarin, name)(matrix, syms)
    assert type(result) is dict
    assert list(result) == expected_keys
    if expected_keys == ["X"]:
        assert result == {"X": 1.0}


@pytest.mark.parametrize("name", NAMES)
def test_repeated_symbol_keeps_first_position_and_last_weight(name):
    m = seeded_returns(50, 3)
    distinct = getattr(tessarin, name)(m, ["A", "B", "C"])
    repeated = getattr(tessarin, name)(m, ["A", "B", "A"])
    assert list(repeated) == ["A", "B"]
    assert repeated == {"A": distinct["C"], "B": distinct["B"]}


# ---- argument conversion ----------------------------------------------------------------


def unaligned(m):
    """A C-contiguous float64 copy of m whose data starts one byte off alignment."""
    raw = np.zeros(m.size * 8 + 1, dtype=np.uint8)
    view = raw[1:].view(np.float64).reshape(m.shape)
    view[...] = m
    assert view.ctypes.data % 8 != 0 and view.flags.c_contiguous
    return view


def matrix_forms(m):
    return {
        "unaligned": unaligned(m),
        "ndarray": m,
        "fortran": np.asfortranarray(m),
        "strided": np.repeat(m, 2, axis=1)[:, ::2],
        "lists": m.tolist(),
        "tuples": [tuple(row) for row in m.tolist()],
        "tuple of arrays": tuple(np.array(row) for row in m),
        "rows of python ints and floats": [[float(v) for v in row] for row in m],
    }


@pytest.mark.parametrize("name", NAMES)
def test_every_matrix_form_gives_the_same_weights(name):
    m = seeded_returns(40, 4)
    fn = getattr(tessarin, name)
    reference = fn(m, symbols(4))
    assert len(reference) == 4
    for form, value in matrix_forms(m).items():
        assert fn(value, symbols(4)) == reference, form
    ints = np.arange(12).reshape(6, 2) % 5
    assert fn(ints, ["A", "B"]) == fn(ints.astype(float), ["A", "B"])
    f32 = m.astype(np.float32)
    assert fn(f32, symbols(4)) == fn(f32.astype(np.float64), symbols(4))


@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        (("abc", ["A"]), {}, "argument 'returns_matrix'"),
        ((5, ["A"]), {}, "argument 'returns_matrix'"),
        (([1.0, 2.0], ["A"]), {}, "argument 'returns_matrix'"),  # rows that are numbers
        (([["a", "b"], [1, 2]], ["A"]), {}, "argument 'returns_matrix'"),
        ((["ab", "cd"], ["A"]), {}, "argument 'returns_matrix'"),  # rows that are str
        ((TWO_ASSETS, "AB"), {}, "argument 'symbols': expected a sequence, got str"),
        ((TWO_ASSETS, ["A", 1]), {}, "argument 'symbols': expected a sequence of str, found int"),
        ((TWO_ASSETS, None), {}, "argument 'symbols'"),
        ((TWO_ASSETS,), {}, "missing 1 required positional argument: 'symbols'"),
        ((TWO_ASSETS, ["A", "B"]), {"alpha": 0.5}, "unexpected keyword argument 'alpha'"),
    ],
)
def test_argument_errors(args, kwargs, message):
    with pytest.raises(TypeError, match=message):
        tessarin.optimize_hrp(*args, **kwargs)


def test_parameter_types():
    with pytest.raises(TypeError, match="argument 'risk_free'"):
        tessarin.optimize_max_sharpe(TWO_ASSETS, ["A", "B"], risk_free="0")
    with pytest.raises(TypeError, match="argument 'alpha'"):
        tessarin.inverse_cvar_weights(TWO_ASSETS, ["A", "B"], alpha=None)
    assert tessarin.inverse_cdar_weights(TWO_ASSETS, ("A", "B"), 1) == \
        tessarin.inverse_cdar_weights(TWO_ASSETS, ["A", "B"], alpha=0.999)


def test_conversion_survives_lists_changed_by_an_element():
    outer = []
    row = [0.1, 0.2]
    row.append(MutatingNumber(row))  # empties its own row while it converts
    # The first row's second value empties the outer list while the rows convert.
    outer.extend([[0.1, MutatingNumber(outer, 0.5)], row, [0.2, 0.2]])
    result = tessarin.optimize_risk_parity(outer, ["A", "B"])
    assert result == {}  # every row was read, the second one three long: ragged
    assert outer == []


# ---- properties -------------------------------------------------------------------------

finite = st.floats(min_value=-0.5, max_value=0.5, allow_nan=False, width=64)


@st.composite
def matrices(draw, min_assets=1):
    n = draw(st.integers(min_assets, 6))
    t = draw(st.integers(1, 12))
    return [draw(st.lists(finite, min_size=n, max_size=n)) for _ in range(t)]


@st.composite
def spoiled(draw):
    """A matrix that may be ragged or hold a non-finite value."""
    m = draw(matrices())
    if draw(st.booleans()) and len(m) > 1:
        m[draw(st.integers(0, len(m) - 1))].append(0.0)
    else:
        row = m[draw(st.integers(0, len(m) - 1))]
        row[draw(st.integers(0, len(row) - 1))] = draw(st.sampled_from([math.nan, math.inf, -math.inf]))
    return m


def valid(m):
    return len(m) >= 2 and all(len(r) == len(m[0]) for r in m) and all(map(math.isfinite, sum(m, [])))


@pytest.mark.parametrize("name", NAMES)
@settings(max_examples=150, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(m=st.one_of(matrices(), spoiled()))
def test_weights_are_a_long_only_allocation_or_empty(name, m):
    n = len(m[0])
    result = getattr(tessarin, name)(m, symbols(n))
    if not valid(m):
        assert result == {}
        return
    w = [result[s] for s in symbols(n)]
    assert all(math.isfinite(x) and x >= 0.0 for x in w)
    assert abs(sum(w) - 1.0) <= 1e-12


@st.composite
def conditioned(draw):
    """Returns of assets driven by one strong common factor: every risk
    contribution is positive and the damped risk-parity iteration converges
    within its 600 steps. (Where it does not, for example with negatively
    correlated assets, it ends wherever step 600 leaves it, and the rounding
    differences of another asset order grow instead of dying out.)"""
    n = draw(st.integers(2, 8))
    t = draw(st.integers(n + 20, 80))
    rng = np.random.default_rng(draw(st.integers(0, 2**32 - 1)))
    scales = np.array(draw(st.lists(st.floats(0.002, 0.05), min_size=n, max_size=n)))
    loadings = rng.uniform(1.0, 2.0, n)
    returns = 3.0 * rng.standard_normal((t, 1)) * loadings + rng.standard_normal((t, n))
    return (returns * scales).tolist()


@pytest.mark.parametrize("name, tolerance, strategy", [
    ("optimize_risk_parity", 1e-6, conditioned()),
    ("inverse_cvar_weights", 1e-12, matrices(min_assets=2)),
    ("inverse_cdar_weights", 1e-12, matrices(min_assets=2)),
])
@settings(max_examples=100, deadline=None)
@given(data=st.data())
def test_permuting_assets_permutes_weights(name, tolerance, strategy, data):
    m = data.draw(strategy)
    if len(m) < 2:
        m = m + [[0.01 * (i + 1) for i in range(len(m[0]))]]
    perm = data.draw(st.permutations(range(len(m[0]))))
    permuted = [[row[j] for j in perm] for row in m]
    w = weights(name, m)
    assert weights(name, permuted) == pytest.approx([w[j] for j in perm], abs=tolerance)


# ---- the interpreter lock ---------------------------------------------------------------


def test_other_threads_progress_during_a_long_optimization():
    m = seeded_returns(300, 350, seed=5)
    syms = symbols(350)
    started = threading.Event()
    finished = threading.Event()
    result = {}

    def optimize():
        started.set()
        result["w"] = tessarin.optimize_hrp(m, syms)
        finished.set()

    # A switch interval far longer than the call: the main thread can only run
    # while the call has released the lock, not because it was preempted.
    previous = sys.getswitchinterval()
    sys.setswitchinterval(30.0)
    try:
        worker = threading.Thread(target=optimize)
        worker.start()
        started.wait()
        progress = 0
        while not finished.is_set():
            progress += 1
            time.sleep(0)  # lets the worker take the lock back once it is done
        worker.join()
    finally:
        sys.setswitchinterval(previous)
    assert len(result["w"]) == 350
    assert progress > 0
