"""Installing from source as a new user would: a fresh virtual environment, pip's
isolated build, and no system nlohmann-json visible to CMake. Slow (one full
build), so it runs only when asked for: `pytest -m slow`, as tools/test.sh does."""

import os
import pathlib
import shutil
import subprocess
import sys
import zipfile

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[1]
# Local state of a working checkout that a fresh clone does not have.
NOT_SOURCE = shutil.ignore_patterns(".git", ".venv", "build", "dist", "__pycache__", ".*_cache", ".hypothesis")


def files_under(path):
    return sorted(str(p.relative_to(path)) for p in path.rglob("*"))


def run(*args, **kwargs):
    """The command's output, stdout and stderr interleaved; fails on a non-zero exit."""
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kwargs)
    assert done.returncode == 0, f"{' '.join(map(str, args))}\n{done.stdout}"
    return done.stdout


@pytest.mark.slow
def test_wheel_builds_and_imports_in_a_fresh_environment_without_system_json(tmp_path):
    source = tmp_path / "source"
    shutil.copytree(ROOT, source, ignore=NOT_SOURCE)
    before = files_under(source)
    venv = tmp_path / "venv"
    run(sys.executable, "-m", "venv", str(venv))
    python = venv / "bin" / "python"
    env = {**os.environ, "CMAKE_BUILD_PARALLEL_LEVEL": "2"}
    env.pop("PYTHONPATH", None)

    # The system's /usr prefix hidden: the headers must come from the
    # nlohmann-json wheel that pip installs into the isolated build environment.
    log = run(python, "-m", "pip", "wheel", "-v", "--no-deps", "-w", str(tmp_path / "dist"),
              "-Ccmake.define.CMAKE_IGNORE_PREFIX_PATH=/usr", str(source), env=env)
    assert "nlohmann-json headers from the Python package" in log
    assert files_under(source) == before, "the build wrote into the source tree"

    (wheel,) = (tmp_path / "dist").glob("tessarin-*.whl")
    assert "tessarin-stubs/__init__.pyi" in zipfile.ZipFile(wheel).namelist()
    run(python, "-m", "pip", "install", "--no-deps", str(wheel), env=env)
    out = run(python, "-c", "import tessarin; print(tessarin.__version__, tessarin.py_sma([1, 2, 3], 2))",
              cwd=tmp_path, env=env)
    assert out.split(maxsplit=1) == [tessarin_version(), "[nan, 1.5, 2.5]\n"]


def tessarin_version():
    for line in (ROOT / "pyproject.toml").read_text().splitlines():
        if line.startswith("version = "):
            return line.split('"')[1]
    raise AssertionError("no version in pyproject.toml")
