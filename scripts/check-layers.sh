#!/usr/bin/env bash
# Fails when a source file includes a header of a layer that its own layer may not use, or names
# a header without its layer. The allowed uses, besides a layer's own headers:
#   app -> window, winapi, settings   window, winapi -> form, passes, reports
#   cli -> form, passes, reports, settings   form -> passes, reports
#   reports -> passes, arithmetic   passes -> database, arithmetic, journal   database -> arithmetic
# and every layer -> platform, which uses none.
set -euo pipefail
cd "$(dirname "$0")/../src"

allowed() {
  case "$1" in
    app) echo "window winapi settings" ;;
    window | winapi) echo "form passes reports" ;;
    cli) echo "form passes reports settings" ;;
    form) echo "passes reports" ;;
    reports) echo "passes arithmetic" ;;
    passes) echo "database arithmetic journal" ;;
    journal) echo "" ;;
    database) echo "arithmetic" ;;
    settings | arithmetic | platform) echo "" ;;
    *) echo "?" ;;
  esac
}

status=0
while IFS= read -r line; do
  file=${line%%:*}
  included=$(sed -E 's/.*#include "([^"]*)".*/\1/' <<<"$line")
  layer=${file%%/*}
  if [[ $included != */* ]]; then
    echo "$file: #include \"$included\" does not name its layer" >&2
    status=1
    continue
  fi
  target=${included%%/*}
  [ "$target" = "$layer" ] || [ "$target" = platform ] && continue
  if ! grep -qw -- "$target" <<<"$(allowed "$layer")"; then
    echo "$file: the $layer layer may not include $included" >&2
    status=1
  fi
done < <(grep -rn '#include "' --include='*.h' --include='*.cpp' . | sed 's|^\./||')
[ $status -eq 0 ] && echo "layers: every include names an allowed layer"
exit $status
