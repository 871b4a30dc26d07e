# What the benchmark scripts share; sourced, never run. Needs $measure, the measuring runner.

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
