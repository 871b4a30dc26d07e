#!/usr/bin/env bash
# How long the correction holds its locks, against a private MariaDB server that lives only as
# long as this script. For each size N it fills a database with one Z reduction whose COO range
# holds N item rows (InnoDB, `pass_bench_data correction`, not timed), then runs
# correction_hold_benchmark under the measuring runner: per round the server's own locked scan of
# the day's rows (`SELECT COUNT(*) ... FOR UPDATE`), the correction's hold (from asking for its
# locks to COMMIT), the wait of a till inserting a coupon of the next day as the locks are asked
# for, and the whole correction. Prints medians, the ratios to the locked count, and the peak
# resident memory of the benchmark's process: first on the bare tables (no index but the keys:
# every item of every day is read), then with the indexes a shop has (reductions by printer and
# day and by idEcf and CRZ, totalizers by reduction, movements by printer and COO, items by
# movement).
#   scripts/bench-lock.sh
# Settings (environment):
#   BENCH_SIZES="10000 100000 1000000"   item rows of the day
#   BENCH_ROUNDS=5                       rounds per size
#   BENCH_HISTORY=100000                 items of the day before, as a shop's table holds others
#   CONFEREZ_BENCH_BUILD=build-bench     the build folder (RelWithDebInfo, without the window)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
root=$(pwd)

sizes=${BENCH_SIZES-10000 100000 1000000}
rounds=${BENCH_ROUNDS:-5}
history=${BENCH_HISTORY:-100000}
build=${CONFEREZ_BENCH_BUILD:-$root/build-bench}
serial=BENCH000000000000001

# shellcheck source=scripts/bench-common.sh
source "$root/scripts/bench-common.sh"
bench_build correction_hold_benchmark
hold=$build/bench/pass/correction_hold_benchmark
bench_work lock
bench_server

echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
results=()
for n in $sizes; do
  db=bench_l_$n
  fill_day "$db" correction "$n" "$history" >/dev/null
  for tables in bare indexed; do
    [ "$tables" = bare ] || shop_indexes "$db"
    # The measuring runner throws the program's output away: the figures go to a file.
    out=$work/figures-$n
    line=$("$measure" sh -c '"$0" "$@" >"'"$out"'"' "$hold" --socket "$sock" --database "$db" \
      --serial "$serial" --rounds "$rounds")
    set -- $line
    [ "$3" = 0 ] || { echo "correction_hold_benchmark failed (status $3)" >&2; exit 1; }
    results+=("$tables $(cat "$out") $2")
  done
  sql -e "DROP DATABASE $db"
done

for tables in bare indexed; do
  echo
  if [ "$tables" = bare ]; then
    echo "the correction's locks (InnoDB, no index but the keys, $history items of the day" \
      "before) against the server's locked count of the same rows, medians of $rounds"
  else
    echo "the same with the indexes a shop has"
  fi
  printf '%9s %12s %10s %8s %10s %8s %11s %8s %10s\n' rows "count (s)" "hold (s)" hold/cnt \
    "till (s)" till/cnt "whole (s)" watched "RSS (MiB)"
  for line in "${results[@]}"; do
    set -- $line
    [ "$1" = "$tables" ] || continue
    shift
    awk -v n="$1" -v c="$2" -v h="$3" -v w="$4" -v a="$5" -v p="$6" -v r="$rounds" -v m="$7" 'BEGIN {
      printf "%9d %12.3f %10.3f %8.2f %10.3f %8.2f %11.3f %5d/%-2d %10.1f\n",
        n, c, h, h / c, w, w / c, a, p, r, m / 1024 }'
  done
done
echo
echo "watched: the rounds whose locks alone proved the day's rows unchanged, the server watching" \
  "the snapshot; in the others the rows were summed up again under the locks: where the server" \
  "reads every row of a table to find the day's (the bare tables) the correction does not ask" \
  "for the watch, which a till's new coupon met in the read would defeat."
echo
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
