#!/usr/bin/env bash
# What a correction costs against the verification of the same day, against a private MariaDB
# server that lives only as long as this script. For each size N it fills a database with one
# printer's day of N item rows as `pass_bench_data verify` makes them (prices of two to four
# decimals, quantities 1 to 5 and weighed, a few cancellations, discounts and increases; the
# reduction a few cents off the items), with the indexes a shop has (not timed), then runs in
# turn, alternated round by round, `conferez-cli verify`, `correct --dry-run` and `correct` of that
# day; after each `correct` the day's rows and the journal are put back as they were (not timed).
# Prints the medians of each one's wall time and peak resident memory, and their ratios to verify.
#   scripts/bench-correct.sh
# Settings (environment):
#   BENCH_SIZES="10000 100000 1000000"   item rows of the day
#   BENCH_ROUNDS=5                       rounds per size
#   CONFEREZ_BENCH_BUILD=build-bench     the build folder (RelWithDebInfo, without the window)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
root=$(pwd)

sizes=${BENCH_SIZES-10000 100000 1000000}
rounds=${BENCH_ROUNDS:-5}
build=${CONFEREZ_BENCH_BUILD:-$root/build-bench}
serial=BENCH000000000000001
date=2017-01-13

# shellcheck source=scripts/bench-common.sh
source "$root/scripts/bench-common.sh"
bench_build
bench_work correct
bench_server
export CONFEREZ_JOURNAL=$work/journal.sqlite3

echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
results=()
for n in $sizes; do
  db=bench_c_$n
  fill_day "$db" verify "$n" >/dev/null
  shop_indexes "$db"
  sql "$db" -e "CREATE TABLE bench_itens ENGINE=InnoDB AS SELECT idItem, valUn, valDesconto,
      valAcrecimo FROM itens;
    ALTER TABLE bench_itens ADD PRIMARY KEY (idItem)"
  put_back() {
    sql "$db" -e "UPDATE itens i INNER JOIN bench_itens b ON b.idItem = i.idItem
      SET i.valUn = b.valUn, i.valDesconto = b.valDesconto, i.valAcrecimo = b.valAcrecimo
      WHERE i.valUn <> b.valUn OR i.valDesconto <> b.valDesconto OR i.valAcrecimo <> b.valAcrecimo"
    rm -f "$CONFEREZ_JOURNAL"
  }
  day=("$serial" --date "$date" --socket "$sock" --database "$db")
  verify=("$cli" verify "${day[@]}")
  dry=("$cli" correct "${day[@]}" --dry-run)
  run=("$cli" correct "${day[@]}")
  rm -f "$work/verify" "$work/dry" "$work/run"
  "$measure" "${verify[@]}" >/dev/null  # warms the server
  for ((k = 0; k < rounds; k++)); do
    case $((k % 3)) in
      0) timed "$work/verify" "${verify[@]}"; timed "$work/dry" "${dry[@]}"
         timed "$work/run" "${run[@]}"; put_back ;;
      1) timed "$work/dry" "${dry[@]}"; timed "$work/run" "${run[@]}"; put_back
         timed "$work/verify" "${verify[@]}" ;;
      *) timed "$work/run" "${run[@]}"; put_back; timed "$work/verify" "${verify[@]}"
         timed "$work/dry" "${dry[@]}" ;;
    esac
  done
  line="$n"
  for what in verify dry run; do
    line+=" $(cut -d' ' -f1 "$work/$what" | median) $(cut -d' ' -f2 "$work/$what" | median)"
  done
  results+=("$line")
  sql -e "DROP DATABASE $db"
done

echo
echo "one printer's day, with the indexes a shop has: medians of $rounds, alternated"
printf '%9s %10s %9s %11s %9s %7s %10s %9s %7s\n' rows "verify (s)" "(MiB)" "dry run (s)" "(MiB)" \
  "/verify" "correct (s)" "(MiB)" "/verify"
for line in "${results[@]}"; do
  set -- $line
  awk -v n="$1" -v v="$2" -v vm="$3" -v d="$4" -v dm="$5" -v c="$6" -v cm="$7" 'BEGIN {
    printf "%9d %10.3f %9.1f %11.3f %9.1f %6.2fx %10.3f %9.1f %6.2fx\n",
      n, v, vm / 1024, d, dm / 1024, d / v, c, cm / 1024, c / v }'
done
echo
echo "goals: the dry run <= 1.3x verify at 1,000,000 rows; the dry run and correct <= 16 MiB, the" \
  "same at every size"
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
