# What the scripts that need a private MariaDB server share; sourced, never run. Sourcing it sets
# the script's clean-up: when the script ends (or on Ctrl+C or TERM) the commands given to
# on_exit run, last given first, then every server started here stops, then the folders given to
# remove_on_exit go.
#   private_server_start DIR [SEED.sql]  starts a private server in DIR (scripts/mariadb-private.sh;
#                                        root's password in $CONFEREZ_ROOT_PASSWORD, none if unset)
#                                        and exports the variables that reach it: CONFEREZ_TEST_SOCKET,
#                                        CONFEREZ_TEST_HOST, CONFEREZ_TEST_PORT, CONFEREZ_TEST_USER
#   sql ARGS...                          the mariadb client as root on the server started last
#                                        (with the password it was started with)
#   on_exit COMMAND                      a clean-up, run by bash when the script ends
#   remove_on_exit DIR                   a folder removed when the script ends, after the servers

_private_server_script=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/mariadb-private.sh
_private_servers=()
_private_exit_commands=()
_private_exit_folders=()
_private_root_password=""

on_exit() { _private_exit_commands+=("$1"); }
remove_on_exit() { _private_exit_folders+=("$1"); }

_private_server_exit() {
  local k dir
  for ((k = ${#_private_exit_commands[@]} - 1; k >= 0; k--)); do
    eval "${_private_exit_commands[k]}" || true
  done
  for dir in "${_private_servers[@]}"; do
    "$_private_server_script" stop "$dir" >/dev/null 2>&1 || true
  done
  for dir in "${_private_exit_folders[@]}"; do rm -rf "$dir"; done
}
trap _private_server_exit EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

private_server_start() {
  local dir=$1
  _private_servers+=("$dir")
  _private_root_password=${CONFEREZ_ROOT_PASSWORD:-}
  "$_private_server_script" start "$dir" "${2:-}" >/dev/null
  set -a
  eval "$("$_private_server_script" env "$dir")"
  set +a
}

sql() {
  MYSQL_PWD=$_private_root_password mariadb --no-defaults --socket="$CONFEREZ_TEST_SOCKET" \
    -uroot "$@"
}
