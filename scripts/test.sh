#!/usr/bin/env bash
# Builds conferez and runs every test against a private MariaDB server that lives only as long as
# this script. Installs what is missing first (Debian 12, as root).
#   scripts/test.sh              the whole suite
#   CONFEREZ_SANITIZE=1 scripts/test.sh   the same under AddressSanitizer + UndefinedBehaviorSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh

build=${CONFEREZ_BUILD_DIR:-$root/build}
sanitize=OFF
if [ "${CONFEREZ_SANITIZE:-0}" = 1 ]; then
  sanitize=ON
  build=${CONFEREZ_BUILD_DIR:-$root/build-sanitize}
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCONFEREZ_SANITIZE=$sanitize >/dev/null
cmake --build "$build" -j "$(nproc)"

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

cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
