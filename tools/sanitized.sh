# Sourced after tools/setup.sh: builds the extension module with AddressSanitizer
# and UndefinedBehaviorSanitizer into its own folder, and sets the environment
# under which the interpreter loads it in place of the normal one.
#   install_sanitized_module DIR   builds and installs into DIR/site
#   use_sanitized_module DIR       exports PYTHONPATH, LD_PRELOAD and the options
set -euo pipefail

# The null and nonnull checks are left out: with them on, g++ 12 no longer
# evaluates the binding toolkit's compile-time signature parsing (string_view
# compares) as a constant expression.
SANITIZE_FLAGS="-fsanitize=address,undefined -fno-sanitize=null,nonnull-attribute,returns-nonnull-attribute"

install_sanitized_module() {
  local dir="$1"
  "$PY" -m pip install -q --disable-pip-version-check --no-build-isolation --no-deps --upgrade \
    --target "$dir/site" -Cbuild-dir="$dir/build" -Ccmake.build-type=RelWithDebInfo \
    "-Ccmake.define.CMAKE_CXX_FLAGS=$SANITIZE_FLAGS -fno-sanitize-recover=all -fno-omit-frame-pointer" \
    "-Ccmake.define.CMAKE_MODULE_LINKER_FLAGS=-fsanitize=address,undefined" .
}

use_sanitized_module() {
  local dir="$1"
  export PYTHONPATH="$PWD/$dir/site"
  # The interpreter is not built with the sanitizer runtime: it must be loaded
  # first, and libstdc++ with it so that its exception interceptors resolve.
  export LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libstdc++.so.6)"
  # Python objects through malloc, so that a use of a freed object is seen
  # (the interpreter's own allocator hides it in its arenas). Leaks are reported
  # only for the module's allocations: tools/lsan.supp lists the interpreter's
  # and the third-party libraries' own, which they keep until exit by design.
  export PYTHONMALLOC=malloc
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
  export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  "$PY" -c 'import sys, tessarin; sys.exit(0 if "'"$dir"'" in tessarin.__file__ else "sanitized module not found")'
}
