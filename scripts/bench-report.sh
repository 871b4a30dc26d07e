#!/usr/bin/env bash
# The month report of a chain, against a private MariaDB server that lives only as long as this
# script. Fills a chain's month (PRINTERS printers x DAYS days, 100 coupons a day, shop indexes)
# for each size, then, on the largest:
#   - `conferez-cli report` for the month against one raw fetch of the same items by the
#     `mariadb` client (--quick), alternated, medians and their ratio;
#   - the statements and round trips the server counts for one report (Com_stmt_prepare,
#     Com_stmt_execute, Questions), per printer;
#   - the report through a loopback proxy that delays each direction by 2 ms, against the report
#     on a plain TCP connection, medians and their ratio;
# and the peak resident memory of the report for every size. Filling is not timed.
#   scripts/bench-report.sh
# Settings (environment):
#   BENCH_PRINTERS="10 40"            chain sizes; the last one is measured in full
#   BENCH_DAYS=30                     days of January 2017
#   BENCH_ROUNDS=9                    rounds of the local comparison
#   BENCH_WAN_ROUNDS=3                rounds of the delayed comparison
#   BENCH_DELAY_MS=2                  the proxy's delay in each direction
#   CONFEREZ_BENCH_BUILD=build-bench  the build folder (RelWithDebInfo, without the window)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
root=$(pwd)

printer_counts=${BENCH_PRINTERS:-10 40}
days=${BENCH_DAYS:-30}
rounds=${BENCH_ROUNDS:-9}
wan_rounds=${BENCH_WAN_ROUNDS:-3}
delay_ms=${BENCH_DELAY_MS:-2}
build=${CONFEREZ_BENCH_BUILD:-$root/build-bench}
from=2017-01-01
to=$(printf '2017-01-%02d' "$days")

# shellcheck source=scripts/bench-common.sh
source "$root/scripts/bench-common.sh"
bench_build report_bench_proxy
proxy=$build/bench/pass/report_bench_proxy
bench_work report
proxy_pid=
on_exit '[ -n "$proxy_pid" ] && kill "$proxy_pid" 2>/dev/null'
bench_server
tcp_port=$CONFEREZ_TEST_PORT

# The server's own counter $1, for every session.
counter() { sql -N -e "SHOW GLOBAL STATUS LIKE '$1'" | cut -f2; }

echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
for printers in $printer_counts; do
  db=chain_$printers
  read -r coo_from coo_to < <(fill_chain "$db" "$printers" "$days")
  items=$(sql -N "$db" -e "SELECT COUNT(*) FROM itens")
  report=("$cli" report --from "$from" --to "$to" --socket "$sock" --database "$db")
  "$measure" "${report[@]}" >/dev/null  # warms the server
  for ((k = 0; k < 3; ++k)); do timed "$work/rss-$printers" "${report[@]}"; done
  echo "$printers printers, $days days: $items items; report peak RSS $(cut -d' ' -f2 "$work/rss-$printers" | median) KiB"
done
echo

# The largest chain in full.
# The floor: every item the report sums, with the same amounts, in one statement.
floor_query="SELECT m.numFabricacao, m.numNF,
 COALESCE(i.qtde * i.valUn + i.valAcrecimo, 0) AS TotalBruto,
 COALESCE(CASE WHEN m.stMov <> 'E' THEN i.qtde * i.valUn + i.valAcrecimo
 WHEN i.cancelado = 'S' THEN i.qtde * i.valUn + i.valAcrecimo ELSE 0 END, 0) AS TotalCancelamento,
 COALESCE(CASE WHEN m.stMov = 'E' AND i.cancelado = 'N' THEN i.valDesconto ELSE 0 END, 0) AS TotalDesconto,
 COALESCE(CASE WHEN m.stMov = 'E' AND i.cancelado = 'N' THEN i.valAcrecimo ELSE 0 END, 0) AS TotalAcrescimo,
 COALESCE(CASE WHEN m.stMov = 'E' AND i.cancelado = 'N'
 THEN i.qtde * i.valUn + i.valAcrecimo - i.valDesconto ELSE 0 END, 0) AS TotalLiquido
 FROM movimentacao m INNER JOIN itens i ON i.idMovimentacao = m.idMovimentacao
 WHERE m.tpNota = 'CF' AND m.stMov <> 'M' AND m.numNF BETWEEN $coo_from AND $coo_to"
floor=(mariadb --no-defaults --socket="$sock" -uroot --quick -e "$floor_query" "$db")
"$measure" "${floor[@]}" >/dev/null
for ((k = 0; k < rounds; k++)); do
  if ((k % 2)); then
    timed "$work/report" "${report[@]}"; timed "$work/floor" "${floor[@]}"
  else
    timed "$work/floor" "${floor[@]}"; timed "$work/report" "${report[@]}"
  fi
done
r=$(cut -d' ' -f1 "$work/report" | median); f=$(cut -d' ' -f1 "$work/floor" | median)
awk -v r="$r" -v f="$f" -v n="$rounds" 'BEGIN {
  printf "report %.3f s, raw fetch (mariadb --quick) %.3f s, medians of %d: %.2fx (goal <= 1.05x)\n", r, f, n, r / f }'

# Counted by the server around one report; the two readings of a counter add one question each.
before=($(counter Com_stmt_prepare) $(counter Com_stmt_execute) $(counter Questions))
"${report[@]}" >/dev/null || [ $? = 1 ]
after=($(counter Com_stmt_prepare) $(counter Com_stmt_execute) $(counter Questions))
prepared=$((after[0] - before[0])); executed=$((after[1] - before[1]))
questions=$((after[2] - before[2] - 3))
awk -v p="$prepared" -v e="$executed" -v q="$questions" -v n="$printers" 'BEGIN {
  printf "one report: %d prepared, %d executed, %d questions: %.2f statements executed and %.2f questions per printer (goal <= 3)\n", p, e, q, e / n, q / n }'

# The same report over TCP, straight and through the delaying proxy.
coproc PROXY { exec "$proxy" "$tcp_port" "$delay_ms" 1800; }
proxy_pid=$PROXY_PID
read -r proxy_port <&"${PROXY[0]}"
direct=("$cli" report --from "$from" --to "$to" --host 127.0.0.1 --port "$tcp_port" --database "$db")
delayed=("$cli" report --from "$from" --to "$to" --host 127.0.0.1 --port "$proxy_port" --database "$db")
for ((k = 0; k < wan_rounds; k++)); do
  timed "$work/direct" "${direct[@]}"; timed "$work/delayed" "${delayed[@]}"
done
kill "$proxy_pid" 2>/dev/null || true; proxy_pid=
d=$(cut -d' ' -f1 "$work/direct" | median); w=$(cut -d' ' -f1 "$work/delayed" | median)
awk -v d="$d" -v w="$w" -v ms="$delay_ms" -v n="$wan_rounds" 'BEGIN {
  printf "over TCP: %.3f s straight, %.3f s with %d ms each way, medians of %d: %.2fx (goal <= 2x)\n", d, w, ms, n, w / d }'

echo "peak RSS of the report (KiB, median of 3):"
for printers in $printer_counts; do
  echo "  $printers printers: $(cut -d' ' -f2 "$work/rss-$printers" | median)"
done
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
