#!/usr/bin/env bash
# Makes the Windows installer from a Windows build and the zip packed from it:
#   scripts/pack-windows-installer.sh BUILD_DIR INSTALLER
# (scripts/build-windows.sh runs it: BUILD_DIR/conferez-setup-<version>-x86_64.exe). The installer
# installs what the zip holds (conferez-cli.exe, LEIA-ME.txt, licencas/, fonte/) as the zip holds
# it, and the window, conferez.exe, when the build has it (BUILD_DIR/src/app/conferez.exe). The
# version is the build's, from the top CMakeLists.txt. Needs makensis (Debian's nsis).
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR INSTALLER" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
installer=$2
root=$(cd "$(dirname "$0")/.." && pwd)

zip=$build/conferez-cli-windows-x86_64.zip
[ -f "$zip" ] || { echo "$0: no $zip (scripts/pack-windows.sh packs it)" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "$0: no project version in $build/CMakeCache.txt" >&2; exit 1; }
installer_dir=$(cd "$(dirname "$installer")" && pwd)
installer=$installer_dir/$(basename "$installer")

work=$(mktemp -d)
partial=
cleanup() {
  rm -rf "$work"
  if [ -n "$partial" ]; then rm -f "$partial"; fi
}
trap cleanup EXIT

(cd "$work" && cmake -E tar xf "$zip")
stage=$work/conferez-cli
[ -f "$stage/conferez-cli.exe" ] || { echo "$0: $zip holds no conferez-cli/conferez-cli.exe" >&2; exit 1; }
defines=()
window=$build/src/app/conferez.exe
if [ -f "$window" ]; then
  x86_64-w64-mingw32-strip -o "$stage/conferez.exe" "$window"
  defines+=(-DWINDOW)
fi

# The uninstaller's list: every file installed, then every folder, the deepest first.
to_windows() { sed -e 's|^\./||' -e 's|/|\\|g'; }
{
  (cd "$stage" && find . -type f | sort | to_windows) | while IFS= read -r file; do
    printf 'Delete "$INSTDIR\\%s"\n' "$file"
  done
  (cd "$stage" && find . -mindepth 1 -type d | sort -r | to_windows) | while IFS= read -r dir; do
    printf 'RMDir "$INSTDIR\\%s"\n' "$dir"
  done
} >"$work/files.nsh"

# The licence page: conferez's own licence, and what the programs carry compiled in (UTF-8 with a
# byte-order mark, which makensis reads as such; Windows line ends).
{
  printf '\xef\xbb\xbf'
  cat <<'TEXT'
O conferez é distribuído sob a licença MIT, cujo texto (em inglês) segue.
Os programas trazem compilados dentro deles: MariaDB Connector/C (GNU LGPL
2.1; o código-fonte completo vai junto, na pasta fonte), SQLite (domínio
público), zlib (licença zlib), libxlsxwriter (BSD de 2 cláusulas, com o
minizip, o md5 e o emyg_dtoa que ele traz, e o tmpfileplus, MPL 2.0), CLI11
(BSD de 3 cláusulas), nlohmann/json (MIT), MinGW-w64 e o runtime do GCC (GPL 3
com a exceção de runtime). Os textos dessas licenças ficam na pasta licencas
da instalação.

TEXT
  cat "$root/LICENSE"
} | sed -e 's/\r$//' -e 's/$/\r/' >"$work/licenca.txt"

# Written beside the target and renamed over it: a reader never sees half an installer.
partial=$(mktemp "$installer.XXXXXX")
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" -DFILES="$work/files.nsh" \
  -DLICENCE="$work/licenca.txt" -DOUTFILE="$partial" "${defines[@]}" "$root/packaging/windows/conferez.nsi"
chmod "$(printf '%o' $((0666 & ~$(umask))))" "$partial"
mv -f "$partial" "$installer"
partial=
size=$(stat -c %s "$installer")
echo "$installer: $(numfmt --to=iec-i --suffix=B "$size") ($size bytes)"
