#!/usr/bin/env bash
# Sets up, builds and plays the game. Extra arguments go to the game (see README).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh
exec build/bin/tintsprint "$@"
