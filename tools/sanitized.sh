# Sourced after tools/setup.sh: builds the C++ tests and the extension module
# with AddressSanitizer and UndefinedBehaviorSanitizer in one build folder, the
# module installed into a folder of its own, and runs the interpreter with that
# module in place of the normal one.
#   build_sanitized DIR            builds in DIR/build, installs into DIR/site
#   run_sanitized DIR COMMAND...   runs COMMAND with that module and the runtime
set -euo pipefail

build_sanitized() {
  local dir="$1"
  "$PY" -m pip install -q --disable-pip-version-check --no-build-isolation --no-deps --upgrade \
    --target "$dir/site" -Cbuild-dir="$dir/build" -Ccmake.build-type=RelWithDebInfo \
    -Ccmake.define.TESSARIN_SANITIZE=ON -Ccmake.define.TESSARIN_BUILD_TESTS=ON .
}

# Only COMMAND gets the sanitizer runtime and these settings.
run_sanitized() {
  local dir="$1"
  shift
  # The interpreter is not built with the sanitizer runtime: it must be loaded
  # first, and libstdc++ with it so that its exception interceptors resolve.
  # Python objects go through malloc with the interpreter's debug hooks: a freed
  # object is overwritten, so a use of it crashes even where the reading code is
  # the interpreter's own, which the sanitizer does not see. Leaks are reported
  # only for the module's allocations: tools/lsan.supp lists the interpreter's
  # and the third-party libraries' own, which they keep until exit by design.
  PYTHONPATH="$PWD/$dir/site" \
    LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libstdc++.so.6)" \
    PYTHONMALLOC=malloc_debug \
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1 \
    LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$@"
}
