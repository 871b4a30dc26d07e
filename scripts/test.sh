#!/usr/bin/env bash
# Builds conferez and runs every test against a private MariaDB server that lives only as long as
# this script: once as built for use, then once more under AddressSanitizer and
# UndefinedBehaviorSanitizer (leaks included). The Windows build (scripts/build-windows.sh) runs
# under Wine: its arithmetic tests, its window's tests (on one Xvfb screen for the run), and the
# command line's tests over TCP with TLS beside the plain run's. Installs what is missing first (Debian 12, as root).
#   scripts/test.sh                        every run (what CI does)
#   CONFEREZ_SANITIZE=0 scripts/test.sh    only the plain run, in build/ (and Windows')
#   CONFEREZ_SANITIZE=1 scripts/test.sh    only the sanitized run, in build-sanitize/
#   CONFEREZ_WINDOWS=0 scripts/test.sh     without the Windows build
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

windows=${CONFEREZ_WINDOWS:-1}
[ "${CONFEREZ_SANITIZE:-}" = 1 ] && windows=0
windows_build=${CONFEREZ_WINDOWS_BUILD_DIR:-$root/build-windows}
windows_cli=""
if [ "$windows" = 1 ]; then
  echo "== build: windows ($windows_build)"
  scripts/build-windows.sh
  windows_cli=$windows_build/src/cli/conferez-cli.exe
  set -a
  eval "$(scripts/build-windows.sh env)"
  set +a
  runs+=(windows)
fi

build_dir() {
  if [ "$1" = windows ]; then
    echo "$windows_build"
  elif [ "$1" = sanitize ]; then
    echo "${CONFEREZ_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
  else
    echo "${CONFEREZ_BUILD_DIR:-$root/build}"
  fi
}

for run in "${runs[@]}"; do
  [ "$run" = windows ] && continue  # built above
  sanitize=OFF
  [ "$run" = sanitize ] && sanitize=ON
  build=$(build_dir "$run")
  # The benchmarks are not tests: the sanitized build leaves them out.
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCONFEREZ_SANITIZE=$sanitize \
    -DCONFEREZ_BENCHMARKS=$([ "$run" = sanitize ] && echo OFF || echo ON) \
    -DCONFEREZ_WINDOWS_CLI="$([ "$run" = plain ] && echo "$windows_cli")" >/dev/null
  cmake --build "$build" -j "$(nproc)"
done

server=$(mktemp -d /tmp/conferez-test-server.XXXXXX)
# shellcheck source=scripts/private-server.sh
source scripts/private-server.sh
remove_on_exit "$server"
# The server also speaks TLS, with a certificate of a CA of its own that names it by its DNS name,
# "localhost": the Windows build's tests reach it that way, as SChannel checks it.
mkdir -p "$server/tls"
(
  cd "$server/tls"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=conferez test CA" \
    -keyout ca-key.pem -out ca.pem
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout server-key.pem \
    -out server.csr
  printf 'subjectAltName=DNS:localhost\n' >server.ext
  openssl x509 -req -days 2 -in server.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial \
    -extfile server.ext -out server.pem
) >/dev/null 2>&1
printf -- '--ssl-ca=%s\n--ssl-cert=%s\n--ssl-key=%s\n' "$server/tls/ca.pem" \
  "$server/tls/server.pem" "$server/tls/server-key.pem" >"$server/mysqld-options"
private_server_start "$server"
export QT_QPA_PLATFORM=offscreen
export CONFEREZ_SETTINGS_DIR="$server/settings"   # never the user's own default password
export CONFEREZ_JOURNAL="$server/journal.sqlite3"  # nor the user's correction journal
: >"$server/client.cnf"
export CONFEREZ_OPTION_FILE="$server/client.cnf"   # nor the machine's option files (~/.my.cnf)
# The Windows build's own: the CA's certificate, as a Windows path (forward slashes: an option
# file takes a backslash for an escape), and the check that the server is who it says.
printf '[client]\nssl-ca=Z:%s/tls/ca.pem\nssl-verify-server-cert=1\n' "$server" \
  >"$server/client-windows.cnf"
export CONFEREZ_WINDOWS_OPTION_FILE="$server/client-windows.cnf"

# Every Windows program of the tests (the arithmetic tests, conferez-cli.exe, the zip's exe) runs
# under one Wine server kept for the whole run: Wine's own quits a few seconds after its last
# program, and a test starting just then would lose it.
if [ "$windows" = 1 ]; then
  # The Windows window's tests show it on one X server of their own, kept for the whole run like
  # the Wine server: a virtual screen at 96 dpi with no window manager. It prints its display
  # number once it listens.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp 3>"$server/display" \
    >"$server/xvfb.log" 2>&1 &
  xvfb_pid=$!
  on_exit 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null'
  for _ in $(seq 1 100); do
    [ -s "$server/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$server/display" ] || { echo "Xvfb did not start:" >&2; cat "$server/xvfb.log" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$server/display")"
  # After the screen: the prefix's desktop process, which the server's first programs start,
  # must know the display, or no window of the run can be created.
  scripts/wine-server.sh start
  on_exit '"$root/scripts/wine-server.sh" stop'
fi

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
