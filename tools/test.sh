#!/usr/bin/env bash
# Builds everything and runs every test: the C++ suite, the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz targets, the Python
# suite, and the Python suite again against the module built with the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/setup.sh "ta-lib>=0.6" pandas mypy scipy scikit-learn ib_async pytest-xdist "dask[distributed]"

# Runs a ctest suite, printing only its summary unless something fails.
run_ctest() {
  local log="$1/ctest.log"
  if ! ctest --test-dir "$1" --output-on-failure -j2 >"$log" 2>&1; then
    cat "$log"
    return 1
  fi
  tail -n 3 "$log"
}

echo "== C++ tests"
cmake -S . -B build/cpp -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTESSARIN_BUILD_PYTHON=OFF -DTESSARIN_BUILD_TESTS=ON -DTESSARIN_BUILD_BENCH=ON >/dev/null
cmake --build build/cpp -j2
run_ctest build/cpp

echo "== C++ tests under ASan+UBSan"
# One build for these and for the Python suite's sanitized module below.
source tools/sanitized.sh
build_sanitized build/asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build/asan/build

echo "== Fuzzing the readers of outside input"
bash fuzz/run.sh "${FUZZ_SECONDS:-30}"

echo "== Python tests"
install_module
"$PY" -m pytest -q -n 2 tests "$@"

echo "== Python tests against the module built with ASan+UBSan"
run_sanitized build/asan "$PY" -c \
  'import sys, tessarin; sys.exit(0 if "asan" in tessarin.__file__ else "sanitized module not found")'
run_sanitized build/asan "$PY" -m pytest -q -n 2 -p no:cacheprovider --hypothesis-profile=sanitized tests "$@"

# The stubs against the installed module, typical use against the stubs, and a
# from-source install in a fresh environment (pytest's slow tests).
check_packaging() {
  "$PY" -m mypy.stubtest tessarin
  "$PY" -m mypy --strict --warn-unused-ignores --cache-dir build/mypy tests/typing/usage.py
  "$PY" -m pytest -q -m slow tests
}
echo "== Typed stubs and packaging"
check_packaging
