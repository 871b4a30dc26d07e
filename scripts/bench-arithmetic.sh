#!/usr/bin/env bash
# The two-decimal arithmetic: ns per call of rounding and truncation (the exact integer path with
# the 80-bit path behind it, the 80-bit path alone, naive nearbyint rounding and snprintf "%.15g"
# on the same doubles), then the exhaustive check of the exact integer path against the 80-bit
# path: every amount of up to 3 decimals below 10^6 and of up to 4 decimals below 10^4, both
# signs, both modes, bit for bit (about 4.4 * 10^9 checks, a few minutes on two cores).
# Exits 1 when any amount disagrees.
#   scripts/bench-arithmetic.sh
# Settings (environment):
#   BENCH_EXHAUSTIVE_STRIDE=1             check every Nth amount only
#   BENCH_THREADS=<cores>                 threads of the exhaustive check
#   BENCH_ARITHMETIC_FILTER=...           the Google Benchmark filter ("" for all of them)
#   CONFEREZ_BENCH_BUILD=build-bench      the build folder (RelWithDebInfo, without the window)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

stride=${BENCH_EXHAUSTIVE_STRIDE:-1}
threads=${BENCH_THREADS:-$(nproc)}
filter=${BENCH_ARITHMETIC_FILTER-Arredondamento|Truncamento|Baseline}
build=${CONFEREZ_BENCH_BUILD:-$root/build-bench}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCONFEREZ_WINDOW=OFF >/dev/null
cmake --build "$build" --target arithmetic_benchmark exhaustive_two_decimals >/dev/null

echo "== ns per call (same run; on a shared machine compare only figures of one run)"
"$build/bench/arithmetic_benchmark" --benchmark_filter="$filter" --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.5

echo "== the exact integer path against the 80-bit path"
"$build/bench/exhaustive_two_decimals" --threads "$threads" --stride "$stride"
