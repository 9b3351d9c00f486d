#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and fuzzes each of the game's file
# readers for a bounded time, starting from the seeds in fuzz/corpus/<name>/ and the shipped
# files of that kind. A crash, a hang (over 10 s for one input), a sanitizer report or a broken
# loader rule stops the run with the input saved as build-fuzz/findings/<name>/crash-*.
#
#   tools/fuzz.sh                    10 s per target (the test command's short run)
#   tools/fuzz.sh --seconds 600      the longer run (docs/RELIABILITY.md)
#   tools/fuzz.sh --only save,input  some targets only
#   tools/fuzz.sh --parallel         every target at once (one core each)
#
# Without clang and its libFuzzer runtime it says so and exits 0 (the g++ tests still run).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=10
only=""
parallel=0
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    --parallel) parallel=1; shift ;;
    *) echo "tools/fuzz.sh: unknown option '$1'" >&2; exit 2 ;;
  esac
done

if ! command -v clang++ >/dev/null 2>&1; then
  echo "tools/fuzz.sh: SKIPPED: clang++ is not installed (apt-get install clang libclang-rt-14-dev)"
  exit 0
fi
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer -o /dev/null - 2>/dev/null; then
  echo "tools/fuzz.sh: SKIPPED: clang++ cannot link -fsanitize=fuzzer (apt-get install libclang-rt-14-dev)"
  exit 0
fi

dir=build-fuzz
jobs=$(nproc 2>/dev/null || echo 2)
CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTS_FUZZ=ON \
  -DTS_BUILD_TESTS=OFF -DTS_BUILD_BENCH=OFF >/dev/null
targets=(save settings input material curve clips controller template)
build_targets=()
for t in "${targets[@]}"; do
  [ -f "fuzz/fuzz_$t.cpp" ] && build_targets+=("fuzz_$t")
done
cmake --build "$dir" -j "$jobs" --target "${build_targets[@]}" 2>&1 | grep -E "error|FAILED" && exit 1

# The shipped files each reader meets.
shipped() {
  case "$1" in
    save) ;;
    settings) ;;
    input) find tests -name '*.input' ;;
    material) find assets/materials -name '*.json' ;;
    curve) find assets/curves -name '*.json' ;;
    clips) find assets/anim -name '*.clips.json' ;;
    controller) find assets/anim -name '*.controller.json' ;;
    template) find assets/levels assets/prefabs assets/scenes -name '*.json' ;;
  esac
}

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# fuzz_one <name>: its kept inputs first (the regressions), then new ones for the time given.
# Writes one line to $dir/findings/<name>.result: "ok <line>" or "fail <line>".
fuzz_one() {
  local t="$1" work="$dir/corpus/$1" findings="$dir/findings/$1" log="$dir/findings/$1.log"
  local result="$dir/findings/$1.result"
  mkdir -p "$work" "$findings"
  [ -d "fuzz/corpus/$t" ] && cp -n fuzz/corpus/"$t"/* "$work"/ 2>/dev/null || true
  for f in $(shipped "$t"); do cp -n "$f" "$work/shipped_$(basename "$f")"; done
  if ! "$dir/bin/fuzz_$t" -runs=0 -artifact_prefix="$findings/" "$work" >"$log" 2>&1; then
    echo "fail fuzz_$t: a kept input fails (see $log)" >"$result"; return
  fi
  # Levels and the settings are read whole up to a megabyte (the settings' cap is 64 KiB, a
  # level of its size nests tens of thousands deep); the script reader gets its words and the
  # numbers at a float's edges.
  local max_len=16384 dict=()
  case "$t" in template | settings) max_len=1048576 ;; esac
  [ -f "fuzz/dict/$t.dict" ] && dict=(-dict="fuzz/dict/$t.dict")
  if "$dir/bin/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len="$max_len" "${dict[@]}" -print_final_stats=1 -artifact_prefix="$findings/" \
      "$work" >"$log" 2>&1; then
    local runs
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    echo "ok fuzz_$t: $runs inputs in ${seconds} s, no finding" >"$result"
  else
    echo "fail fuzz_$t: FINDING (inputs in $findings/, log $log)" >"$result"
  fi
}

names=()
for t in "${targets[@]}"; do
  [ -f "fuzz/fuzz_$t.cpp" ] || continue
  if [ -n "$only" ] && [[ ",$only," != *",$t,"* ]]; then continue; fi
  names+=("$t")
  rm -f "$dir/findings/$t.result"
  if [ "$parallel" = 1 ]; then fuzz_one "$t" & else fuzz_one "$t"; fi
done
wait
failed=()
summary=()
for t in "${names[@]}"; do
  line=$(cat "$dir/findings/$t.result" 2>/dev/null || echo "fail fuzz_$t: no result")
  if [ "${line%% *}" = ok ]; then
    summary+=("${line#ok }")
  else
    echo "${line#fail }"; tail -40 "$dir/findings/$t.log"; failed+=("$t")
  fi
done
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "tools/fuzz.sh: findings in: ${failed[*]}" >&2
  exit 1
fi
