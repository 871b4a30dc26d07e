# What the benchmark scripts share; sourced, never run, from the repository's folder, after $build
# (the build folder) is set.

# Builds conferez-cli, the data generator, the measuring runner and the targets given into $build,
# configured once (RelWithDebInfo, without the window); sets $cli, $data and $measure.
bench_build() {
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCONFEREZ_WINDOW=OFF >/dev/null
  fi
  cmake --build "$build" -j2 --target conferez-cli pass_bench_data pass_bench_measure "$@" \
    >/dev/null
  cli=$build/src/cli/conferez-cli
  data=$build/bench/pass/pass_bench_data
  measure=$build/bench/pass/pass_bench_measure
}

# A work folder of the run, /tmp/conferez-bench-$1.*, removed when the script ends, with the
# private servers' helpers (scripts/private-server.sh) loaded; sets $work.
bench_work() {
  work=$(mktemp -d "/tmp/conferez-bench-$1.XXXXXX")
  # shellcheck source=scripts/private-server.sh
  source scripts/private-server.sh
  remove_on_exit "$work"
  mkdir -p "$work/tmp"
}

# One private server in $work/server, root without a password; sets $sock, and keeps the programs
# away from the user's own settings (default password, kept IAT modes).
bench_server() {
  CONFEREZ_ROOT_PASSWORD="" TMPDIR="$work/tmp" private_server_start "$work/server"
  sock=$CONFEREZ_TEST_SOCKET
  export CONFEREZ_PASSWORD=""
  export CONFEREZ_SETTINGS_DIR="$work/settings"
}

# The median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs a measured command; appends "seconds KiB" to file $1; stops on a failed command.
timed() {
  local out=$1; shift
  local line
  line=$("$measure" "$@")
  set -- $line
  if [ "$3" != 0 ] && [ "$3" != 1 ]; then  # conferez-cli: 1 is "a total differs"
    echo "a measured command failed (status $3)" >&2; exit 1
  fi
  echo "$1 $2" >>"$out"
}

# Creates database $1 with the test schema and fills it with `pass_bench_data $2 $3 <folder>
# $serial` and the generator's further arguments $4... (not timed); prints what the generator
# prints. Needs $data, $serial, $work and sql().
fill_day() {
  local db=$1 kind=$2 n=$3 dir=$work/data-$1 out
  shift 3
  mkdir -p "$dir"
  sql -e "CREATE DATABASE $db"
  sql "$db" <tests/support/schema.sql
  out=$("$data" "$kind" "$n" "$dir" "$serial" "$@")
  sql --local-infile=1 "$db" <"$dir/load.sql" >/dev/null
  rm -rf "$dir"
  echo "$out"
}

# The indexes a shop's database has in database $1 (reductions by printer and day and by idEcf and
# CRZ, totalizers by reduction, movements by printer and COO, items by movement), then ANALYZE.
shop_indexes() {
  sql "$1" -e "CREATE INDEX reducoes_ecf_dia ON reducoes (numFabricacao, dtMovimento);
    CREATE INDEX reducoes_ecf_crz ON reducoes (idEcf, CRZ);
    CREATE INDEX totalizadores_reducao ON totalizadores (idReducao);
    CREATE INDEX movimentacao_ecf_coo ON movimentacao (numFabricacao, numNF);
    CREATE INDEX itens_movimentacao ON itens (idMovimentacao);
    ANALYZE TABLE reducoes, totalizadores, movimentacao, itens" >/dev/null
}

# Fills database $1 with a chain's month ($2 printers, $3 days, `pass_bench_data chain`, not
# timed); prints the month's first and last COO. Needs $data, the generator, $work and sql().
fill_chain() {
  local db=$1 dir=$work/data-$1 range
  mkdir -p "$dir"
  sql -e "CREATE DATABASE $db"
  sql "$db" <tests/support/schema.sql
  range=$("$data" chain "$2" "$3" "$dir")
  sql --local-infile=1 "$db" <"$dir/load.sql" >/dev/null
  rm -rf "$dir"
  echo "$range"
}
