#!/usr/bin/env bash
# Opens conferez on the demo movement database (demo/demo.sql).
#   scripts/demo.sh                 with a display
#   xvfb-run -a scripts/demo.sh     without one
# Installs what is missing (Debian 12, as root), builds into build/, starts a private MariaDB
# server kept in .demo/server (seeded once with the demo; root's password is the configured
# default password), and opens the window, which reaches the server through its socket with the
# window's initial settings. The server stops when the window closes; its data stays for the
# next run (remove .demo/server to start again from the demo as shipped).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "conferez opens a window, and there is no display here." >&2
  echo "Run it under a virtual one:  xvfb-run -a scripts/demo.sh" >&2
  exit 2
fi

build=$root/build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target conferez -j "$(nproc)"

# The default password setting, read as the program reads it. It is never printed and never
# put on a command line: it travels in the environment of the commands that need it.
settings_dir=${CONFEREZ_SETTINGS_DIR:-}
[ -n "$settings_dir" ] || settings_dir=${XDG_CONFIG_HOME:+$XDG_CONFIG_HOME/conferez}
[ -n "$settings_dir" ] || settings_dir=$HOME/.config/conferez
password=""
if [ -f "$settings_dir/default-password" ]; then
  password=$(<"$settings_dir/default-password")
  while [[ $password == *$'\n' || $password == *$'\r' ]]; do password=${password%?}; done
fi

server=$root/.demo/server
# shellcheck source=scripts/private-server.sh
source scripts/private-server.sh
CONFEREZ_ROOT_PASSWORD=$password private_server_start "$server"
socket=$server/mysqld.sock

if ! sql -e 'SELECT 1' >/dev/null 2>&1; then
  echo "The demo server in .demo/server does not take the configured default password (was it" >&2
  echo "changed since the server was made?). Remove .demo/server to make it afresh." >&2
  exit 1
fi
if [ ! -f "$server/demo-loaded" ]; then
  sql -e 'DROP DATABASE IF EXISTS quorel_s; CREATE DATABASE quorel_s CHARACTER SET utf8mb4'
  sql quorel_s <demo/demo.sql
  touch "$server/demo-loaded"
fi

echo "conferez: serial number BE091210100011223344, date 13/01/2017 (see README.md)" >&2
# The client library takes the socket of "localhost" from MYSQL_UNIX_PORT.
export MYSQL_UNIX_PORT=$socket
"$build/src/app/conferez"
