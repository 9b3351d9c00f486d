#!/usr/bin/env bash
# Builds the game for the browser (WebAssembly + WebGL 2, Debian's emscripten) into build-web/
# and serves the page's folder (build-web/site/, the one to host) on 127.0.0.1, printing the
# address to open.
#   tools/web.sh               build, then serve on a free port (Ctrl-C stops)
#   tools/web.sh --port N      serve on port N
#   tools/web.sh --build-only  build, do not serve
#   tools/web.sh --build-dir D build into D instead of build-web/
#   tools/web.sh -j N          build with N parallel jobs (default: one per core)
# Bullet is built for the web once and cached outside the tree (tools/web-deps.sh), so a second
# build only compiles what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
serve=1
port=0
dir=build-web
jobs=$(nproc 2>/dev/null || echo 2)
while [ $# -gt 0 ]; do
  case "$1" in
    --build-only) serve=0 ;;
    --port) port="${2:?--port needs a number}"; shift ;;
    --build-dir) dir="${2:?--build-dir needs a folder}"; shift ;;
    -j) jobs="${2:?-j needs a number}"; shift ;;
    -j*) jobs="${1#-j}" ;;
    *) echo "tools/web.sh: unknown option '$1'" >&2; exit 2 ;;
  esac
  shift
done
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"  # emcc's JS tools need Debian's node modules
if ! command -v emcmake >/dev/null; then
  echo "tools/web.sh: emscripten is missing: run tools/install-deps.sh (as root)" >&2
  exit 1
fi
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "tools/web.sh: -j: '$jobs' is not a positive number" >&2
  exit 2
fi
bullet=$(TS_WEB_JOBS="$jobs" tools/web-deps.sh)
emcmake cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTS_BUILD_TESTS=OFF \
  -DTS_BUILD_BENCH=OFF -DTS_WEB_BULLET="$bullet" >/dev/null
cmake --build "$dir" -j "$jobs" --target web_site
out="$dir/site"
echo "Built $out/ (host this folder)" >&2
[ "$serve" = 1 ] || exit 0
exec python3 tools/web_serve.py "$out" --port "$port"
