#!/usr/bin/env bash
# Whole-pass benchmark against a private MariaDB server that lives only as long as this script.
# For each size N it fills a database with one Z reduction whose COO range holds N item rows, then
# times, alternating, `conferez-cli verify` (both IAT modes: wall time and peak resident memory of
# the whole process) and the floor: the same item query fetched by the `mariadb` client with
# --quick into /dev/null. Then the correction walk's worst case against one round trip of a
# prepared statement, and the locked correction (InnoDB, then MyISAM) with another writer's wait.
# Then the correction's read against the verification's item query (and the
# correction's former read, an IN subquery over `itens`) under the optimizer of MySQL 5.0 to 5.5
# (emulated per session: semijoin and materialization off), for a coupon range among a long item
# history, with the keys a shop's tables have on itens.idMovimentacao and on the printer's coupons.
# Filling is not timed. Prints medians.
#   scripts/bench-pass.sh
# Settings (environment):
#   BENCH_SIZES="10000 100000 1000000"     item rows of the verification data ("" for none)
#   BENCH_ROUNDS=9                         rounds of each timed command per size
#   BENCH_CORRECTION_SIZES="10000 100000"  item rows of the correction worst case
#   BENCH_CORRECTION_ROUNDS=5
#   BENCH_HISTORY_ROWS=1000000             item rows in all of the history benchmark
#   BENCH_HISTORY_RANGE_ROWS=1000          of them, item rows of the measured coupon range
#   BENCH_HISTORY_ROUNDS=5
#   CONFEREZ_BENCH_BUILD=build-bench       the build folder (RelWithDebInfo, without the window)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
root=$(pwd)

sizes=${BENCH_SIZES-10000 100000 1000000}
rounds=${BENCH_ROUNDS:-9}
correction_sizes=${BENCH_CORRECTION_SIZES:-10000 100000}
correction_rounds=${BENCH_CORRECTION_ROUNDS:-5}
history_rows=${BENCH_HISTORY_ROWS:-1000000}
history_range_rows=${BENCH_HISTORY_RANGE_ROWS:-1000}
history_rounds=${BENCH_HISTORY_ROUNDS:-5}
build=${CONFEREZ_BENCH_BUILD:-$root/build-bench}
serial=BENCH000000000000001
date=2017-01-13

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCONFEREZ_WINDOW=OFF >/dev/null
cmake --build "$build" --target conferez-cli pass_bench_data pass_bench_measure \
  correction_walk_benchmark >/dev/null
cli=$build/src/cli/conferez-cli
data=$build/bench/pass/pass_bench_data
measure=$build/bench/pass/pass_bench_measure
walk=$build/bench/pass/correction_walk_benchmark

work=$(mktemp -d /tmp/conferez-bench.XXXXXX)
# shellcheck source=scripts/private-server.sh
source scripts/private-server.sh
remove_on_exit "$work"
# Its temporary tables (the sorts of a million rows) in a folder of its own, not the shared /tmp.
mkdir -p "$work/tmp"
CONFEREZ_ROOT_PASSWORD="" TMPDIR="$work/tmp" private_server_start "$work/server"
sock=$CONFEREZ_TEST_SOCKET
export CONFEREZ_PASSWORD=""                   # root of the private server has none
export CONFEREZ_SETTINGS_DIR="$work/settings" # never the user's own default password

# shellcheck source=scripts/bench-common.sh
source "$root/scripts/bench-common.sh"

echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
results=()
for n in $sizes; do
  db=bench_v_$n
  range=$(fill_day "$db" verify "$n")
  read -r coo_from coo_to <<<"$range"
  query=$("$data" item-query "$serial" "$coo_from" "$coo_to")
  verify=("$cli" verify "$serial" --date "$date" --socket "$sock" --database "$db")
  floor=(mariadb --no-defaults --socket="$sock" -uroot --quick -e "$query" "$db")
  # One of each first, untimed, so that every timed run finds the same warm server.
  "$measure" "${verify[@]}" >/dev/null
  "$measure" "${floor[@]}" >/dev/null
  r=$work/round-$n; t=$work/trunc-$n; f=$work/floor-$n
  for ((k = 0; k < rounds; k++)); do
    # The order turns each round so that no command always follows the same one.
    case $((k % 3)) in
      0) timed "$r" "${verify[@]}" --iat arredondamento; timed "$f" "${floor[@]}"
         timed "$t" "${verify[@]}" --iat truncamento ;;
      1) timed "$f" "${floor[@]}"; timed "$t" "${verify[@]}" --iat truncamento
         timed "$r" "${verify[@]}" --iat arredondamento ;;
      2) timed "$t" "${verify[@]}" --iat truncamento; timed "$r" "${verify[@]}" --iat arredondamento
         timed "$f" "${floor[@]}" ;;
    esac
  done
  results+=("$n $(cut -d' ' -f1 "$r" | median) $(cut -d' ' -f1 "$t" | median) \
$(cut -d' ' -f1 "$f" | median) $(cut -d' ' -f2 "$r" | median) $(cut -d' ' -f2 "$t" | median) \
$(cut -d' ' -f2 "$f" | median)")
  sql -e "DROP DATABASE $db"
done

if [ "${#results[@]}" -gt 0 ]; then
echo
echo "verification pass (conferez-cli verify) against the floor (mariadb --quick), medians of $rounds"
printf '%9s %11s %11s %10s %8s %8s %12s %12s %10s\n' rows "round (s)" "trunc (s)" "floor (s)" \
  "r/floor" "t/floor" "RSS r (MiB)" "RSS t (MiB)" "floor RSS"
for line in "${results[@]}"; do
  set -- $line
  awk -v n="$1" -v r="$2" -v t="$3" -v f="$4" -v mr="$5" -v mt="$6" -v mf="$7" 'BEGIN {
    printf "%9d %11.3f %11.3f %10.3f %8.2f %8.2f %12.1f %12.1f %10.1f\n",
      n, r, t, f, r / f, t / f, mr / 1024, mt / 1024, mf / 1024 }'
done
set -- ${results[-1]}
last_r=$5 last_t=$6
for line in "${results[@]}"; do
  set -- $line
  if [ "$1" = 100000 ] && [ "${#results[@]}" -gt 1 ]; then
    awk -v a="$5" -v b="$last_r" -v c="$6" -v d="$last_t" 'BEGIN {
      printf "peak RSS growth from 100000 rows to the largest: rounding %+.1f%%, truncation %+.1f%%\n",
        (b / a - 1) * 100, (d / c - 1) * 100 }'
  fi
done

fi

for n in $correction_sizes; do
  db=bench_c_$n
  fill_day "$db" correction "$n" >/dev/null
  echo
  "$walk" --socket "$sock" --database "$db" --serial "$serial" --rounds "$correction_rounds"
  sql -e "DROP DATABASE $db"
done
if [ "$history_rows" -gt 0 ]; then
  db=bench_h
  range=$(fill_day "$db" verify "$history_range_rows")
  read -r coo_from coo_to <<<"$range"
  # The history: earlier coupons of the same printer (COO 1 to 1000, before the previous
  # reduction), with as many items as make up the total.
  in_range=$(sql -N "$db" -e "SELECT COUNT(*) FROM itens")
  per_coupon=$(( (history_rows - in_range + 999) / 1000 ))
  sql "$db" -e "
    INSERT INTO movimentacao (CCF, stMov, tpNota, numFabricacao, numNF)
      SELECT seq, 'E', 'CF', '$serial', seq FROM seq_1_to_1000;
    INSERT INTO itens (idMovimentacao, idProduto, qtde, valUn, valAcrecimo, valDesconto, subTotal,
                       cancelado)
      SELECT m.idMovimentacao, 1, 1, 10, 0, 0, 10, 'N' FROM movimentacao m
      CROSS JOIN seq_1_to_$per_coupon s WHERE m.numNF <= 1000 AND m.numFabricacao = '$serial';
    CREATE INDEX idx_itens_movimentacao ON itens (idMovimentacao);
    CREATE INDEX idx_movimentacao_ecf ON movimentacao (numFabricacao, numNF);
    ANALYZE TABLE itens, movimentacao;" >/dev/null
  total=$(sql -N "$db" -e "SELECT COUNT(*) FROM itens")
  old_switch="SET SESSION optimizer_switch = 'semijoin=off,materialization=off';"
  correction=$("$data" correction-query "$serial" "$coo_from" "$coo_to")
  verification=$("$data" item-query "$serial" "$coo_from" "$coo_to")
  former="SELECT idMovimentacao, idItem, idProduto, qtde, valUn, valAcrecimo, valDesconto, subTotal,
    cancelado FROM itens WHERE idMovimentacao IN (SELECT m.idMovimentacao FROM movimentacao m
    WHERE m.tpNota = 'CF' AND m.numFabricacao = '$serial' AND m.stMov <> 'M'
    AND m.numNF BETWEEN $coo_from AND $coo_to) ORDER BY qtde"
  # The rows a statement made the server read: the sum of its Handler_read counters.
  handler_reads() {
    sql -N --batch "$db" -e "$old_switch FLUSH STATUS; $1;
      SELECT 'reads', SUM(VARIABLE_VALUE) FROM information_schema.SESSION_STATUS
      WHERE VARIABLE_NAME LIKE 'HANDLER_READ%';" | awk '$1 == "reads" { print $2 }'
  }
  history_results=()
  for name in correction verification former; do
    query=${!name}
    run=(mariadb --no-defaults --socket="$sock" -uroot --quick -e "$old_switch $query" "$db")
    "$measure" "${run[@]}" >/dev/null
    out=$work/history-$name
    for ((k = 0; k < history_rounds; k++)); do timed "$out" "${run[@]}"; done
    history_results+=("$name $(cut -d' ' -f1 "$out" | median) $(handler_reads "$query")")
  done
  echo
  echo "the old optimizer (semijoin=off,materialization=off): $((coo_to - coo_from + 1)) coupons," \
    "$in_range item rows, among $total rows of itens; medians of $history_rounds"
  printf '%-40s %10s %16s\n' read "time (s)" "handler reads"
  for line in "${history_results[@]}"; do
    set -- $line
    case $1 in
      correction) label="correction's read (join)" ;;
      verification) label="verification's item query" ;;
      former) label="former correction read (IN subquery)" ;;
    esac
    printf '%-40s %10.3f %16s\n' "$label" "$2" "$3"
  done
  sql -e "DROP DATABASE $db"
fi

echo
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
