"""The Dask example: its grid on a two-worker LocalCluster gives the same
results as the same grid run in this process."""

import pathlib
import sys

import pytest

pytest.importorskip("dask.distributed")

# On the path before the import, so the spawned workers find the module too.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "examples"))
import sweep_dask  # noqa: E402


@pytest.mark.dask
def test_cluster_results_equal_the_in_process_run():
    data = sweep_dask.make_data(n_symbols=8, n_periods=126)
    params = sweep_dask.grid()[:6]
    on_cluster = sweep_dask.run_on_cluster(params, data, workers=2)
    assert on_cluster == sweep_dask.run_in_process(params, data)
    assert [r["params"] for r in on_cluster] == params
    assert all(r["metrics"] is not None for r in on_cluster)
