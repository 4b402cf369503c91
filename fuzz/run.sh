#!/usr/bin/env bash
# Fuzzes the readers of outside input for SECONDS seconds each (default 30):
#   1. native coverage-guided targets, built with clang's libFuzzer under
#      AddressSanitizer and UndefinedBehaviorSanitizer, two at a time: the ITCH
#      reader, the event JSON reader, the portfolio file reader and the TWS
#      frame decoder, each from its seed corpus in fuzz/corpus/<target>/;
#   2. parse_itch through the Python module against an exact model of the feed
#      format (fuzz/fuzz_itch.py, atheris): it checks every pair and error text,
#      which the native target cannot know.
# Installs what it needs (clang and its runtime, atheris). Exits non-zero on any
# finding; the input is left in build/fuzz/artifacts/<target>/. The corpora grow
# in build/fuzz/corpus/ across runs.
set -euo pipefail
seconds=${1:-30}
cd "$(dirname "$0")/.."
TESSARIN_EXTRA_DEBIAN_PACKAGES="clang libclang-rt-dev" source tools/setup.sh atheris

work=build/fuzz
targets=(itch_fuzz event_json_fuzz portfolio_json tws_frame_fuzz)
cmake -S . -B "$work/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTESSARIN_BUILD_PYTHON=OFF -DTESSARIN_BUILD_FUZZ=ON >/dev/null
cmake --build "$work/native" -j2 --target "${targets[@]}"

# Runs one target; its log is printed only when it fails.
fuzz_one() {
  local target="$1" corpus="$work/corpus/$1" artifacts="$work/artifacts/$1"
  mkdir -p "$corpus" "$artifacts"
  if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$work/native/$target" "$corpus" "fuzz/corpus/$target" -max_total_time="$seconds" \
      -timeout=10 -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" >"$work/$target.log" 2>&1; then
    echo "== fuzz $target: FAILED"
    cat "$work/$target.log"
    return 1
  fi
  echo "== fuzz $target: ${seconds}s, $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$target.log" | grep -o '[0-9]*$') runs, corpus of $(ls "$corpus" | wc -l)"
}

# Two at a time: one per core.
status=0
for ((i = 0; i < ${#targets[@]}; i += 2)); do
  pids=()
  for target in "${targets[@]:i:2}"; do
    fuzz_one "$target" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
done
((status == 0)) || exit 1

echo "== fuzz parse_itch against the model: ${seconds}s"
install_module
mkdir -p "$work/itch-model/corpus" "$work/itch-model/artifacts"
"$PY" fuzz/fuzz_itch.py "$work/itch-model/corpus" -max_total_time="$seconds" -timeout=10 -max_len=8192 \
  -print_final_stats=1 -artifact_prefix="$work/itch-model/artifacts/" >"$work/itch-model.log" 2>&1 || {
  cat "$work/itch-model.log"
  exit 1
}
echo "runs: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/itch-model.log" | grep -o '[0-9]*$')"
