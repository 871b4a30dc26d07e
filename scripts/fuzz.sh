#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs each for a bounded time.
#   scripts/fuzz.sh [SECONDS]    each target for SECONDS (default 60)
#   scripts/fuzz.sh 60 rounding  only the targets named after the time
# The corpora grow in build-fuzz/corpus/<target> (seeded from fuzz/corpus/<target>); an input
# that breaks a target is saved as build-fuzz/crashes/<target>/crash-... and the script fails.
# An input that breaks a target becomes a regular test of its layer.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-60}
shift || true
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(read_decimal_text decimal_text rounding sql_parameters)

scripts/install-deps.sh clang-14 libclang-rt-14-dev
build=${CONFEREZ_FUZZ_BUILD_DIR:-$root/build-fuzz}
CC=clang-14 CXX=clang++-14 cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  crashes="$build/crashes/$target"
  mkdir -p "$corpus" "$crashes"
  seeds=()
  [ -d "fuzz/corpus/$target" ] && seeds=("fuzz/corpus/$target")
  echo "== $target: ${seconds}s" >&2
  start=$(date +%s)
  if "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=4096 -print_final_stats=1 -artifact_prefix="$crashes/" \
      "$corpus" "${seeds[@]}" >"$build/$target.log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/$target.log" | grep -o '[0-9]*$' || echo "?")
    echo "   no crash in $(( $(date +%s) - start ))s, $runs inputs; corpus $(ls "$corpus" | wc -l) files" >&2
  else
    status=1
    echo "   FAILED after $(( $(date +%s) - start ))s; see $build/$target.log and $crashes" >&2
    grep -m3 -E 'invariant broken|ERROR: |runtime error' -A2 "$build/$target.log" >&2 || true
  fi
done
exit $status
