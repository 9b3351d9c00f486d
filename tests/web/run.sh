#!/usr/bin/env bash
# The CTest test "web_e2e": builds the browser build into BUILD_DIR and plays it in headless
# Chromium (tests/web/web_e2e.py). Exit 77 (skipped) only when emscripten or Chromium is missing.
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
start=$(date +%s)
tools/web.sh --build-only --build-dir "$dir"
echo "web build: $(( $(date +%s) - start )) s"
exec python3 tests/web/web_e2e.py "$dir/bin" --out "$dir/e2e"
