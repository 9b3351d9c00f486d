#!/usr/bin/env bash
# Sets up, builds and runs every test with CTest.
#   tools/test.sh             what CI runs (.ci/run): the build players run (RelWithDebInfo,
#                             build/) with every test, including the GPU-less render tests; the
#                             same tests under address + undefined sanitizers (build-asan/); the
#                             short fuzz run of the file readers (tools/fuzz.sh, clang)
#   tools/test.sh --players   the players' build and its tests only
#   tools/test.sh --release   the optimised build without debug information (build-release/)
#   tools/test.sh --sanitize  address + undefined sanitizers only (build-asan/)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

run() {  # run <build option or ""> <build folder>
  local opt="$1" dir="$2"
  (
    if [ "$opt" = "--sanitize" ]; then
      # Leak checking is on by default; the GL test programs turn it off for themselves.
      export ASAN_OPTIONS=abort_on_error=1
      export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp"
      export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    fi
    if [ -n "$opt" ]; then tools/build.sh "$opt"; else tools/build.sh; fi
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
  )
}

case "${1:-}" in
  "")
    echo "== the players' build (build/)"
    run "" build
    echo "== under the sanitizers (build-asan/)"
    run --sanitize build-asan
    echo "== the file readers fuzzed (build-fuzz/)"
    tools/fuzz.sh
    ;;
  --players) run "" build ;;
  --release) run --release build-release ;;
  --sanitize) run --sanitize build-asan ;;
  *) echo "tools/test.sh: unknown option '$1'" >&2; exit 2 ;;
esac
