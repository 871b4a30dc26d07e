#!/usr/bin/env bash
# The operator's month against what it replaces, on a chain's month (PRINTERS printers x DAYS
# days, 100 coupons a day, as scripts/bench-report.sh fills it) in a private MariaDB server that
# lives only as long as this script:
#   - the window's month view opened (month_benchmark view: the controller's read of every
#     printer's days) against `conferez-cli report` of the same month, alternated, medians and
#     their ratio;
#   - "Corrigir o mês" of one printer whose every day differs against the same days corrected one
#     by one as the window does, alternated (month_benchmark correct), medians and their ratio,
#     the longest time any one day held its locks in each, and how many days still differ
#     afterwards (in a total the correction writes, or in the gross sale alone).
# Filling and putting the rows back are not timed.
#   scripts/bench-month.sh
# Settings (environment):
#   BENCH_PRINTERS=40                 printers of the chain
#   BENCH_DAYS=30                     days of January 2017
#   BENCH_ROUNDS=9                    rounds of the month view against the report
#   BENCH_CORRECT_ROUNDS=3            rounds of the month's correction
#   CONFEREZ_BENCH_BUILD=build-bench  the build folder (RelWithDebInfo, without the window)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
root=$(pwd)

printers=${BENCH_PRINTERS:-40}
days=${BENCH_DAYS:-30}
rounds=${BENCH_ROUNDS:-9}
correct_rounds=${BENCH_CORRECT_ROUNDS:-3}
build=${CONFEREZ_BENCH_BUILD:-$root/build-bench}
from=2017-01-01
to=$(printf '2017-01-%02d' "$days")

# shellcheck source=scripts/bench-common.sh
source "$root/scripts/bench-common.sh"
bench_build month_benchmark
month=$build/bench/pass/month_benchmark
bench_work month
bench_server

echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
db=chain
fill_chain "$db" "$printers" "$days" >/dev/null
items=$(sql -N "$db" -e "SELECT COUNT(*) FROM itens")
echo "$printers printers, $days days: $items items"

report=("$cli" report --from "$from" --to "$to" --socket "$sock" --database "$db")
view=("$month" view --socket "$sock" --database "$db" --month 2017-01)
"$measure" "${report[@]}" >/dev/null  # warms the server
for ((k = 0; k < rounds; k++)); do
  if ((k % 2)); then
    timed "$work/view" "${view[@]}"; timed "$work/report" "${report[@]}"
  else
    timed "$work/report" "${report[@]}"; timed "$work/view" "${view[@]}"
  fi
done
v=$(cut -d' ' -f1 "$work/view" | median); r=$(cut -d' ' -f1 "$work/report" | median)
awk -v v="$v" -v r="$r" -v n="$rounds" 'BEGIN {
  printf "month view %.3f s, report %.3f s, medians of %d: %.2fx (goal <= 1.1x)\n", v, r, n, v / r }'

# The benchmark's figures go to a file: the measuring runner throws its output away.
serial=CHAIN000000000000001
out=$work/correct
line=$("$measure" sh -c '"$0" "$@" >"'"$out"'"' "$month" correct --socket "$sock" \
  --database "$db" --serial "$serial" --month 2017-01 --rounds "$correct_rounds")
set -- $line
[ "$3" = 0 ] || { echo "month_benchmark correct failed (status $3)" >&2; exit 1; }
read -r corrected agreeing whole sum month_hold day_hold preview four <"$out"
awk -v d="$corrected" -v a="$agreeing" -v f="$four" -v w="$whole" -v s="$sum" -v mh="$month_hold" \
  -v dh="$day_hold" -v p="$preview" -v n="$correct_rounds" -v rss="$2" 'BEGIN {
  printf "one printer'"'"'s month: %d days corrected, %d agreeing afterwards in every total; %d still different in a total the correction writes (goal 0 where a value exists), %d in the gross sale alone (never corrected: each item'"'"'s own rounding)\n", d, a, d - f, f - a
  printf "\"Corrigir o mês\" %.3f s (its preview %.3f s), its days one by one %.3f s, medians of %d: %.2fx (goal <= 1.1x)\n", w, p, s, n, w / s
  printf "longest hold of one day: %.4f s in the month, %.4f s one by one: %.2fx; peak RSS %.1f MiB\n", mh, dh, mh / dh, rss / 1024 }'
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
