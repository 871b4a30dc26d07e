#!/usr/bin/env bash
# Builds conferez and runs every test against a private MariaDB server that lives only as long as
# this script: once as built for use, then once more under AddressSanitizer and
# UndefinedBehaviorSanitizer (leaks included). Installs what is missing first (Debian 12, as root).
#   scripts/test.sh                        both runs (what CI does)
#   CONFEREZ_SANITIZE=0 scripts/test.sh    only the plain run, in build/
#   CONFEREZ_SANITIZE=1 scripts/test.sh    only the sanitized run, in build-sanitize/
# Arguments go to ctest (e.g. -R Currency).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh

runs=()
case "${CONFEREZ_SANITIZE:-}" in
  0) runs=(plain) ;;
  1) runs=(sanitize) ;;
  *) runs=(plain sanitize) ;;
esac

build_dir() {
  if [ "$1" = sanitize ]; then
    echo "${CONFEREZ_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
  else
    echo "${CONFEREZ_BUILD_DIR:-$root/build}"
  fi
}

for run in "${runs[@]}"; do
  sanitize=OFF
  [ "$run" = sanitize ] && sanitize=ON
  build=$(build_dir "$run")
  # The benchmarks are not tests: the sanitized build leaves them out.
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCONFEREZ_SANITIZE=$sanitize \
    -DCONFEREZ_BENCHMARKS=$([ "$run" = sanitize ] && echo OFF || echo ON) >/dev/null
  cmake --build "$build" -j "$(nproc)"
done

server=$(mktemp -d /tmp/conferez-test-server.XXXXXX)
cleanup() {
  "$root/scripts/mariadb-private.sh" stop "$server" || true
  rm -rf "$server"
}
trap cleanup EXIT INT TERM
scripts/mariadb-private.sh start "$server"
set -a
eval "$(scripts/mariadb-private.sh env "$server")"
set +a
export QT_QPA_PLATFORM=offscreen
export CONFEREZ_SETTINGS_DIR="$server/settings"   # never the user's own default password
export CONFEREZ_JOURNAL="$server/journal.sqlite3"  # nor the user's correction journal
: >"$server/client.cnf"
export CONFEREZ_OPTION_FILE="$server/client.cnf"   # nor the machine's option files (~/.my.cnf)

status=0
for run in "${runs[@]}"; do
  build=$(build_dir "$run")
  echo "== tests: $run ($build)"
  if [ "$run" = sanitize ]; then
    # Any report, a leak included, fails the test that caused it; nothing is suppressed.
    export ASAN_OPTIONS=detect_leaks=1:exitcode=23
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  fi
  (cd "$build" && ctest --output-on-failure -j "$(nproc)" "$@") || status=1
done
exit $status
