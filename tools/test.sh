#!/usr/bin/env bash
# Sets up, builds and runs every test with CTest.
#   tools/test.sh             what CI runs (.ci/run): the formatting check; the build players
#                             run (RelWithDebInfo, build/) with every test, including the GPU-less render tests; the
#                             same tests under address + undefined sanitizers (build-asan/); the
#                             short fuzz run of the file readers (tools/fuzz.sh, clang)
#   tools/test.sh --players   the players' build and its tests only
#   tools/test.sh --release   the optimised build without debug information (build-release/)
#   tools/test.sh --sanitize  address + undefined sanitizers only (build-asan/)
# Every suite runs in a fresh, empty HOME and fails if it writes there or into the working tree.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

# ctest in a fresh, empty HOME (no XDG folders): afterwards that HOME must still be empty and the
# working tree as it was, or the run fails, naming what was written. Tests keep their files in
# their own temporary folders; this proves they do.
suite() {  # suite <build folder>
  local dir="$1" home before after rc=0
  home=$(mktemp -d "${TMPDIR:-/tmp}/ts_suite_home_XXXXXX")
  before=$(git status --porcelain --untracked-files=all 2>/dev/null || true)
  env -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_CONFIG_HOME HOME="$home" \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" || rc=$?
  after=$(git status --porcelain --untracked-files=all 2>/dev/null || true)
  if [ -n "$(ls -A "$home")" ]; then
    echo "tools/test.sh: the tests wrote into the home folder:" >&2
    (cd "$home" && find . -mindepth 1 | head -n 20) >&2
    rc=1
  fi
  if [ "$before" != "$after" ]; then
    echo "tools/test.sh: the tests changed the working tree:" >&2
    diff <(echo "$before") <(echo "$after") >&2 || true
    rc=1
  fi
  rm -rf "$home"
  return "$rc"
}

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
    suite "$dir"
  )
}

case "${1:-}" in
  "")
    echo "== formatting (tools/format.sh --check)"
    tools/format.sh --check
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
