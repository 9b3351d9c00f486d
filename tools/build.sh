#!/usr/bin/env bash
# Configures and builds. Usage: tools/build.sh [--sanitize] [--release]
# Normal builds (RelWithDebInfo: what tools/play.sh and tools/test.sh run, and what players get)
# go to build/, optimised builds without debug information (Release) to build-release/,
# sanitizer builds (address + undefined, Debug) to build-asan/. Each folder keeps one build type.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build
type=RelWithDebInfo
flags=()
for a in "$@"; do
  case "$a" in
    --sanitize) dir=build-asan; type=Debug; flags+=(-DTS_SANITIZE=ON -DTS_BUILD_BENCH=OFF) ;;
    --release) dir=build-release; type=Release ;;
    *) echo "tools/build.sh: unknown option '$a'" >&2; exit 2 ;;
  esac
done
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"
