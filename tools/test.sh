#!/usr/bin/env bash
# Sets up, builds and runs every test with CTest.
#   tools/test.sh             the build players run (RelWithDebInfo, build/: tools/play.sh's)
#   tools/test.sh --release   the optimised build without debug information (build-release/)
#   tools/test.sh --sanitize  address + undefined sanitizers (build-asan/)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
dir=build
if [ "${1:-}" = "--release" ]; then
  dir=build-release
elif [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan
  # Leak checking is on by default; the GL test programs turn it off for themselves.
  export ASAN_OPTIONS=abort_on_error=1
  export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp"
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
tools/build.sh "$@"
jobs=$(nproc 2>/dev/null || echo 2)
ctest --test-dir "$dir" --output-on-failure -j "$jobs"
