#!/usr/bin/env bash
# Sets up, builds and plays the game.
#   tools/play.sh [-j N] [game options...]     (game options: see the README)
# Builds only the game (not the tests or benchmarks) into build/, with N parallel jobs (default:
# the machine's cores). The build's own lines go to build/play-build.log; standard error shows
# one progress line, standard output is left to the game (its summary line at exit).
# Without a display (no DISPLAY or WAYLAND_DISPLAY, no SDL_VIDEODRIVER) it says so and exits 1,
# unless --headless is given.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
args=()
headless=0
while [ $# -gt 0 ]; do
  case "$1" in
    -j) [ $# -ge 2 ] || { echo "tools/play.sh: -j needs a number" >&2; exit 2; }; jobs=$2; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    --headless) headless=1; args+=("$1"); shift ;;
    *) args+=("$1"); shift ;;
  esac
done
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "tools/play.sh: -j: '$jobs' is not a positive number" >&2
  exit 2
fi

if [ "$headless" = 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] &&
  [ -z "${SDL_VIDEODRIVER:-}" ]; then
  echo "tools/play.sh: no display (DISPLAY and WAYLAND_DISPLAY are unset): run it in a desktop" \
    "session, or pass --headless --frames N for a run without a window" >&2
  exit 1
fi

tools/install-deps.sh

log=build/play-build.log
mkdir -p build
start=$SECONDS
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$log" 2>&1 || {
  tail -n 20 "$log" >&2
  echo "tools/play.sh: configuring failed (whole log: $log)" >&2
  exit 1
}
# One line that updates in place on a terminal; a start and an end line otherwise.
tty=0
[ -t 2 ] && tty=1
[ "$tty" = 1 ] || echo "building the game ($jobs jobs)..." >&2
set +e
cmake --build build --target tintsprint -j "$jobs" 2>&1 | tee -a "$log" | while IFS= read -r line; do
  if [ "$tty" = 1 ] && [[ "$line" =~ ^\[\ *([0-9]+)%\] ]]; then
    printf '\rbuilding the game (%s jobs): %3s%%' "$jobs" "${BASH_REMATCH[1]}" >&2
  fi
done
status=${PIPESTATUS[0]}
set -e
[ "$tty" = 1 ] && printf '\r\033[K' >&2
if [ "$status" != 0 ]; then
  grep -E -B2 -A8 'error|Error' "$log" | tail -n 40 >&2 || tail -n 40 "$log" >&2
  echo "tools/play.sh: the build failed (whole log: $log)" >&2
  exit 1
fi
echo "built the game in $((SECONDS - start)) s" >&2
exec build/bin/tintsprint "${args[@]}"
