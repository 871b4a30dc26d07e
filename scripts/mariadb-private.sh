#!/usr/bin/env bash
# A private MariaDB server in a folder of its own, on a private socket and a free loopback port.
#   mariadb-private.sh start DIR [SEED.sql] [ROOT_PASSWORD]   starts it (initialising DIR if new)
#     ROOT_PASSWORD is better given in $CONFEREZ_ROOT_PASSWORD: a command line is visible to all.
#   mariadb-private.sh stop DIR                               stops it
#   mariadb-private.sh env DIR                                prints the variables to reach it
# A file DIR/mysqld-options, when there, holds more server options, one a line (e.g. TLS).
# CONFEREZ_SERVER_ADDRESS (a loopback address, 127.0.0.1 when unset) and CONFEREZ_SERVER_PORT
# (a free port when unset) say where it listens: two servers on two loopback addresses may share
# a port.
# Never touches a server of the machine.
set -euo pipefail

cmd=${1:?usage: mariadb-private.sh start|stop|env DIR}
dir=$(realpath -m "${2:?usage: mariadb-private.sh start|stop|env DIR}")
mkdir -p "$dir"
sock="$dir/mysqld.sock"
pidfile="$dir/mysqld.pid"

find_mariadbd() {
  for b in mariadbd mysqld /usr/sbin/mariadbd /usr/sbin/mysqld; do
    if command -v "$b" >/dev/null 2>&1; then command -v "$b"; return; fi
  done
  echo "mariadbd not found: install mariadb-server" >&2; exit 1
}

address=${CONFEREZ_SERVER_ADDRESS:-127.0.0.1}
case "$address" in
  127.*) ;;
  *) echo "mariadb-private.sh: $address is not a loopback address" >&2; exit 2 ;;
esac

port_is_free() {
  ! (exec 3<>"/dev/tcp/$address/$1") 2>/dev/null
}

running() {
  [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null
}

case "$cmd" in
start)
  seed=${3:-}
  rootpw=${4:-${CONFEREZ_ROOT_PASSWORD:-}}
  if running; then
    echo "already running in $dir" >&2
    exit 0
  fi
  fresh=0
  # Temporary tables in a folder of this server's own: a server starting up deletes every "#sql"
  # file it finds in its tmpdir, which in a shared /tmp would be those of another private server
  # being set up at the same moment (the tests start several in parallel).
  mkdir -p "$dir/tmp"
  if [ ! -d "$dir/data/mysql" ]; then
    fresh=1
    mariadb-install-db --no-defaults --datadir="$dir/data" --tmpdir="$dir/tmp" --user=root \
      --auth-root-authentication-method=normal --skip-test-db >"$dir/install.log" 2>&1 || {
      cat "$dir/install.log" >&2; exit 1; }
  fi
  mariadbd=$(find_mariadbd)
  extra=()
  if [ -f "$dir/mysqld-options" ]; then mapfile -t extra <"$dir/mysqld-options"; fi
  for attempt in 1 2 3 4 5; do
    port=${CONFEREZ_SERVER_PORT:-$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))}
    port_is_free "$port" || continue
    rm -f "$sock"
    "$mariadbd" --no-defaults --user=root --datadir="$dir/data" --tmpdir="$dir/tmp" --socket="$sock" \
      --port="$port" --bind-address="$address" --pid-file="$pidfile" \
      --log-error="$dir/error.log" --skip-log-bin --innodb-buffer-pool-size=256M \
      --innodb-log-file-size=256M --innodb-flush-log-at-trx-commit=2 \
      --max-connections=200 --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
      "${extra[@]}" >/dev/null 2>&1 &
    for _ in $(seq 1 150); do
      if MYSQL_PWD="$rootpw" mariadb-admin --no-defaults --socket="$sock" -uroot ping >/dev/null 2>&1; then
        break
      fi
      sleep 0.2
    done
    if MYSQL_PWD="$rootpw" mariadb-admin --no-defaults --socket="$sock" -uroot ping >/dev/null 2>&1; then
      echo "$port" >"$dir/port"
      break
    fi
    [ -f "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null || true
    sleep 1
  done
  if [ ! -f "$dir/port" ] || ! running; then
    echo "the private MariaDB server did not start; its log:" >&2
    tail -n 30 "$dir/error.log" >&2 || true
    exit 1
  fi
  if [ "$fresh" = 1 ]; then
    if [ -n "$seed" ]; then
      mariadb --no-defaults --socket="$sock" -uroot <"$seed"
    fi
    if [ -n "$rootpw" ]; then
      # The password travels on standard input, never on a command line.
      printf "ALTER USER 'root'@'localhost' IDENTIFIED BY '%s';\nFLUSH PRIVILEGES;\n" \
        "$(printf '%s' "$rootpw" | sed "s/\\\\/\\\\\\\\/g; s/'/''/g")" |
        mariadb --no-defaults --socket="$sock" -uroot
    fi
  fi
  ;;
stop)
  if running; then
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$dir/port"
  ;;
env)
  echo "CONFEREZ_TEST_SOCKET=$sock"
  echo "CONFEREZ_TEST_HOST=$address"
  echo "CONFEREZ_TEST_PORT=$(cat "$dir/port")"
  echo "CONFEREZ_TEST_USER=root"
  ;;
*)
  echo "usage: mariadb-private.sh start|stop|env DIR" >&2; exit 2 ;;
esac
