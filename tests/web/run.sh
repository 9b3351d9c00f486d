#!/usr/bin/env bash
# The CTest test "web_e2e": checks web/include's additions to libc++ (shims_test.cpp, under
# node), builds the browser build into BUILD_DIR and plays it in headless Chromium
# (tests/web/web_e2e.py). Exit 77 (skipped) only when emscripten or Chromium is missing.
#   tests/web/run.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src="$1"
dir="$2"
if ! command -v emcmake >/dev/null; then
  echo "SKIPPED: emscripten is not installed (tools/install-deps.sh installs it)"
  exit 77
fi
if ! command -v chromium >/dev/null; then
  echo "SKIPPED: Chromium is not installed (tools/install-deps.sh installs it)"
  exit 77
fi
cd "$src"
# Chromium, emscripten and the web build's own cache (Bullet for the web) keep their files in a
# home inside the build folder: the test writes nothing into the user's home.
export HOME="$dir/home"
mkdir -p "$HOME"
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
mkdir -p "$dir"
# What web/include adds to emscripten's libc++, run under node.
em++ -std=c++20 -O2 -Wall -Wextra -Werror -Wno-deprecated-experimental-coroutine \
  -isystem web/include tests/web/shims_test.cpp -sSINGLE_FILE=1 -o "$dir/shims_test.js"
node "$dir/shims_test.js"
start=$(date +%s)
tools/web.sh --build-only --build-dir "$dir"
echo "web build: $(( $(date +%s) - start )) s"
exec python3 tests/web/web_e2e.py "$dir/bin" --out "$dir/e2e"
