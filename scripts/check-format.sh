#!/usr/bin/env bash
# Fails when a C++ file of the project differs from what clang-format makes of it with the
# project's .clang-format; `scripts/check-format.sh --fix` formats them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format || command -v clang-format-14 || true)
if [ -z "$format" ]; then
  echo "clang-format is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
mapfile -t files < <(git ls-files -co --exclude-standard -- 'src/*.h' 'src/*.cpp' 'tests/*.h' \
  'tests/*.cpp' 'bench/*.h' 'bench/*.cpp' 'fuzz/*.h' 'fuzz/*.cpp' | sort)
existing=()
for f in "${files[@]}"; do [ -f "$f" ] && existing+=("$f"); done
if [ "${1:-}" = --fix ]; then
  "$format" -i "${existing[@]}"
  exit 0
fi
if "$format" --dry-run --Werror "${existing[@]}" 2>/tmp/conferez-format.$$; then
  rm -f /tmp/conferez-format.$$
  echo "format: ${#existing[@]} files as .clang-format writes them"
else
  grep -E '^[^ ].*(warning|error):' /tmp/conferez-format.$$ | cut -d: -f1 | sort -u |
    sed 's/$/: not formatted (scripts\/check-format.sh --fix)/' >&2
  rm -f /tmp/conferez-format.$$
  exit 1
fi
