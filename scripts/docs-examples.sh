#!/usr/bin/env bash
# Runs the examples of README.md, docs/*.md and bench/README.md on the demo database and checks
# that each still prints what its page shows; with --write, puts what they print into the pages.
#   scripts/docs-examples.sh [--write] [CONFEREZ_CLI]
# An example is a ```console block: each line that starts with "$ " is a command, run by bash in
# the folder of a scratch copy of the demo; the lines after it, up to the next command or the end
# of the block, are what it prints (standard output and error). Each page starts from the demo as
# shipped, a journal of its own and no default password; its commands run one after another, so
# a page may show a correction, then the journal, then the undo. conferez-cli is the one in
# build/ unless named. Where a page shows the journal, its file is shown at the default place, its
# user as root, and its times are compared as times, not as texts. This script starts the server;
# scripts/docs-examples.py runs the examples and compares.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

mode=check
if [ "${1:-}" = --write ]; then
  mode=write
  shift
fi
cli=$(realpath "${1:-$root/build/src/cli/conferez-cli}")
[ -x "$cli" ] || { echo "no conferez-cli at $cli: build it first" >&2; exit 2; }

work=$(mktemp -d /tmp/conferez-docs.XXXXXX)
server=$work/server
# shellcheck source=scripts/private-server.sh
source scripts/private-server.sh
remove_on_exit "$work"
CONFEREZ_ROOT_PASSWORD="" private_server_start "$server"

# What the operator's own settings would change is left out: no option file of the machine, no
# default password, a journal in the scratch folder shown where it lies by default.
unset CONFEREZ_JOURNAL CONFEREZ_PASSWORD CONFEREZ_OPTION_FILE MYSQL_HOST MYSQL_TCP_PORT
export CONFEREZ_DOCS_SERVER=$server
export CONFEREZ_DOCS_CLI_DIR=${cli%/*}
export CONFEREZ_DOCS_WORK=$work

pages=(README.md)
for page in docs/*.md bench/README.md; do
  [ -f "$page" ] && pages+=("$page")
done
python3 scripts/docs-examples.py "$mode" "${pages[@]}"
