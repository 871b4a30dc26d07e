#!/usr/bin/env bash
# A chain's stores in one report: STORES private MariaDB servers on the loopback, each a store of
# a few printers over a month, each reached through the loopback delay proxy (DELAY_MS each way),
# as stores are reached across a VPN. Measures, medians of ROUNDS:
#   - the whole chain with --jobs STORES against --jobs 1 and against the slowest store alone
#     (goal: at most 1.3x the slowest store alone);
#   - the peak resident memory of the chain for 1, 2, 4 ... STORES stores (goal: flat, < 64 MiB).
# Filling is not timed.
#   scripts/bench-fleet.sh
# Settings (environment):
#   BENCH_STORES=8                    stores, one server each
#   BENCH_PRINTERS=4                  printers of each store (the last store has twice as many:
#                                     the slowest)
#   BENCH_DAYS=30                     days of January 2017
#   BENCH_ROUNDS=3                    rounds of each measure
#   BENCH_DELAY_MS=20                 the proxy's delay in each direction
#   CONFEREZ_BENCH_BUILD=build-bench  the build folder (RelWithDebInfo, without the window)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
root=$(pwd)

stores=${BENCH_STORES:-8}
printers=${BENCH_PRINTERS:-4}
days=${BENCH_DAYS:-30}
rounds=${BENCH_ROUNDS:-3}
delay_ms=${BENCH_DELAY_MS:-20}
build=${CONFEREZ_BENCH_BUILD:-$root/build-bench}
from=2017-01-01
to=$(printf '2017-01-%02d' "$days")

# shellcheck source=scripts/bench-common.sh
source "$root/scripts/bench-common.sh"
bench_build report_bench_proxy
proxy=$build/bench/pass/report_bench_proxy
bench_work fleet
proxy_pids=()
on_exit 'for pid in "${proxy_pids[@]}"; do kill "$pid" 2>/dev/null; done'
export CONFEREZ_SETTINGS_DIR="$work/settings" # never the user's own default password

echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
stores_file=$work/lojas.cnf
: >"$stores_file"
chmod 600 "$stores_file"
for ((s = 1; s <= stores; s++)); do
  dir=$work/server-$s
  CONFEREZ_ROOT_PASSWORD="" TMPDIR="$work/tmp" private_server_start "$dir"
  n=$printers
  ((s == stores)) && n=$((printers * 2))
  sql -e "CREATE DATABASE loja"
  sql loja <tests/support/schema.sql
  mkdir -p "$work/data"
  "$data" chain "$n" "$days" "$work/data" >/dev/null
  sql --local-infile=1 loja <"$work/data/load.sql" >/dev/null
  rm -rf "$work/data"
  items=$(sql -N loja -e "SELECT COUNT(*) FROM itens")
  exec {out}< <(exec "$proxy" "$CONFEREZ_TEST_PORT" "$delay_ms" 3600)
  proxy_pids+=($!)
  read -r proxy_port <&"$out"
  printf '[loja-%03d]\nhost = 127.0.0.1\nport = %s\nuser = root\npassword =\ndatabase = loja\n\n' \
    "$s" "$proxy_port" >>"$stores_file"
  echo "store loja-$(printf %03d "$s"): $n printers, $days days, $items items, behind $delay_ms ms each way"
done
echo

chain=("$cli" report --from "$from" --to "$to" --stores "$stores_file")
"$measure" "${chain[@]}" >/dev/null # warms the servers

# Each store alone once; the slowest again for its median.
slowest=; slowest_time=0
for ((s = 1; s <= stores; s++)); do
  name=$(printf 'loja-%03d' "$s")
  t=$("$measure" "${chain[@]}" --store "$name" | cut -d' ' -f1)
  if awk -v t="$t" -v m="$slowest_time" 'BEGIN { exit !(t > m) }'; then slowest=$name; slowest_time=$t; fi
done
for ((k = 0; k < rounds; k++)); do
  timed "$work/alone" "${chain[@]}" --store "$slowest"
  timed "$work/jobs-all" "${chain[@]}" --jobs "$stores"
  timed "$work/jobs-1" "${chain[@]}" --jobs 1
done
a=$(cut -d' ' -f1 "$work/alone" | median)
p=$(cut -d' ' -f1 "$work/jobs-all" | median)
o=$(cut -d' ' -f1 "$work/jobs-1" | median)
awk -v a="$a" -v p="$p" -v o="$o" -v n="$stores" -v r="$rounds" -v s="$slowest" 'BEGIN {
  printf "chain of %d stores, medians of %d: --jobs %d %.3f s, --jobs 1 %.3f s, slowest store alone (%s) %.3f s\n", n, r, n, p, o, s, a
  printf "  --jobs %d against the slowest store alone: %.2fx (goal <= 1.3x); against --jobs 1: %.2fx\n", n, p / a, p / o }'

echo "peak RSS of the chain (KiB, median of $rounds):"
for ((count = 1; count <= stores; count *= 2)); do
  names=()
  for ((s = 1; s <= count; s++)); do names+=(--store "$(printf 'loja-%03d' "$s")"); done
  for ((k = 0; k < rounds; k++)); do timed "$work/rss-$count" "${chain[@]}" "${names[@]}"; done
  echo "  $count stores: $(cut -d' ' -f2 "$work/rss-$count" | median)"
done
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
