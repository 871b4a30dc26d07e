#!/usr/bin/env bash
# Packs the zip that carries conferez-cli.exe to the shops' Windows machines:
#   scripts/pack-windows.sh BUILD_DIR ZIP_FILE
# BUILD_DIR is a Windows build (scripts/build-windows.sh makes one); the zip holds one folder,
# conferez-cli/, with the stripped exes (conferez-cli.exe and the window, conferez.exe),
# LEIA-ME.txt, the licences of conferez (MIT) and of everything linked into them (licencas/) and the source that
# rebuilds them (fonte/), which the LGPL of Connector/C asks for: in a clone, the committed HEAD,
# and it refuses a HEAD without Connector/C or scripts/build-windows.sh. Text files get Windows
# line ends. Needs x86_64-w64-mingw32-strip and cmake (no zip package).
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR ZIP_FILE" >&2
  exit 2
fi
build=$1
zip=$2
root=$(cd "$(dirname "$0")/.." && pwd)

exe=$build/src/cli/conferez-cli.exe
[ -f "$exe" ] || { echo "$0: no $exe (build it with scripts/build-windows.sh)" >&2; exit 1; }
zip_dir=$(cd "$(dirname "$zip")" && pwd)
zip=$zip_dir/$(basename "$zip")

work=$(mktemp -d)
partial=
cleanup() {
  rm -rf "$work"
  if [ -n "$partial" ]; then rm -f "$partial"; fi
}
trap cleanup EXIT
stage=$work/conferez-cli
mkdir -p "$stage/licencas" "$stage/fonte"

# Windows line ends, whatever the source had; a last line without one gets one too.
crlf() {
  sed -e 's/\r$//' -e 's/$/\r/' "$1" >"$2"
}

x86_64-w64-mingw32-strip -o "$stage/conferez-cli.exe" "$exe"
# The window, conferez.exe, beside it when the build has it.
window=$build/src/app/conferez.exe
if [ -f "$window" ]; then
  x86_64-w64-mingw32-strip -o "$stage/conferez.exe" "$window"
fi
crlf "$root/docs/windows/LEIA-ME.txt" "$stage/LEIA-ME.txt"

# One text per component linked into the exe, as its authors or Debian ship it.
licences=(
  # The project's own code: MIT.
  "conferez-MIT.txt:$root/LICENSE"
  "MariaDB-Connector-C-LGPL-2.1.txt:$root/third_party/mariadb-connector-c/COPYING.LIB"
  "zlib.txt:$root/third_party/mariadb-connector-c/external/zlib/LICENSE"
  "SQLite.txt:$root/third_party/sqlite/LICENSE.md"
  "libxlsxwriter.txt:$root/third_party/libxlsxwriter/License.txt"
  "CLI11.txt:/usr/share/doc/libcli11-dev/copyright"
  "nlohmann-json.txt:/usr/share/doc/nlohmann-json3-dev/copyright"
  # The runtime, the CRT and winpthreads: all in the one Debian copyright file of mingw-w64.
  "MinGW-w64.txt:/usr/share/doc/mingw-w64-x86-64-dev/copyright"
  # libstdc++ and libgcc: GPL 3 with the GCC Runtime Library Exception.
  "GCC-runtime.txt:/usr/share/doc/gcc-mingw-w64-base/copyright"
)
for entry in "${licences[@]}"; do
  name=${entry%%:*}
  text=${entry#*:}
  [ -f "$text" ] || { echo "$0: licence text $text is missing" >&2; exit 1; }
  crlf "$text" "$stage/licencas/$name"
done

# The source as committed: what the exe was built from, Connector/C and the build script with it.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  for needed in third_party/mariadb-connector-c/COPYING.LIB scripts/build-windows.sh; do
    if ! git -C "$root" cat-file -e "HEAD:$needed" 2>/dev/null; then
      echo "$0: $needed is not committed; the zip must carry the source that rebuilds the exe" >&2
      exit 1
    fi
  done
  git -C "$root" archive --format=tar.gz --prefix=conferez/ HEAD \
    >"$stage/fonte/conferez-fonte.tar.gz"
  commit=$(git -C "$root" rev-parse HEAD)
  dirty=$(git -C "$root" status --porcelain --untracked-files=normal)
  {
    git -C "$root" log -1 --date=format:'%d/%m/%Y %H:%M:%S %z' \
      --format='conferez, commit %H, de %cd' HEAD
    if [ -n "$dirty" ]; then
      echo "Montado de uma cópia com alterações que não estão nesse commit."
    fi
  } >"$work/COMMIT.txt"
  if [ -n "$dirty" ]; then
    echo "$0: warning: the tree has uncommitted changes; fonte/ holds commit $commit only" >&2
  fi
else
  # Not a clone: the tree without builds, .git and what .gitignore keeps out (local servers).
  tar -C "$root" -czf "$stage/fonte/conferez-fonte.tar.gz" --anchored \
    --exclude='./build*' --exclude=./.git --exclude=./.demo --exclude=./.testserver \
    --exclude=./.cache --exclude=./compile_commands.json --transform='s,^\.,conferez,' .
  echo "conferez, sem commit: cópia da árvore em $(date '+%d/%m/%Y %H:%M:%S %z')" \
    >"$work/COMMIT.txt"
fi
crlf "$work/COMMIT.txt" "$stage/fonte/COMMIT.txt"

# Written beside the target and renamed over it: a reader never sees half a zip.
partial=$(mktemp "$zip.XXXXXX")
(cd "$work" && cmake -E tar cf "$partial" --format=zip conferez-cli)
chmod "$(printf '%o' $((0666 & ~$(umask))))" "$partial"
mv -f "$partial" "$zip"
partial=
size=$(stat -c %s "$zip")
echo "$zip: $(numfmt --to=iec-i --suffix=B "$size") ($size bytes)"
