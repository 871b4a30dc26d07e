#!/usr/bin/env bash
# Cross-builds conferez-cli.exe for 64-bit Windows with MinGW-w64, linked statically with
# Connector/C and SQLite from third_party/, then packs the zip that goes to the shops and the
# installer made of it.
# Debian 12, as root: installs what is missing first.
#   scripts/build-windows.sh         builds build-windows/ (or $CONFEREZ_WINDOWS_BUILD_DIR),
#                                    build-windows/conferez-cli-windows-x86_64.zip and
#                                    build-windows/conferez-setup-<version>-x86_64.exe
#   scripts/build-windows.sh env     prints the variables that run its programs under Wine
# Connector/C and libxlsxwriter are built once per version and source, in $CONFEREZ_WINDOWS_CACHE
# (default ~/.cache/conferez/windows).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${CONFEREZ_WINDOWS_BUILD_DIR:-$root/build-windows}
cache=${CONFEREZ_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/conferez/windows}

wine_environment() {
  echo "WINEPREFIX=$build/wine"
  echo "WINEDEBUG=-all"
  # No Mono and no Gecko: a console program needs neither, and Wine would try to fetch them.
  echo "WINEDLLOVERRIDES=mscoree=;mshtml="
  # Every Windows program through scripts/wine: the same address space at every start.
  echo "CONFEREZ_WINE=$root/scripts/wine"
}
if [ "${1:-}" = env ]; then
  wine_environment
  exit 0
fi

scripts/install-deps.sh g++-mingw-w64-x86-64-posix wine64 googletest nsis fonts-wine
set -a
eval "$(wine_environment)"
set +a
toolchain=$root/cmake/mingw-w64-x86_64.cmake

# What a cached build is known by: the sources' content (by git when this is a clone), its build
# options and the compiler.  build_key "OPTIONS" PATH...
build_key() {
  local options=$1 sources
  shift
  if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    sources=$(git -C "$root" ls-files -s "$@" | sha256sum)
  else
    sources=$(find "$@" -type f -print0 | sort -z | xargs -0 sha256sum | sha256sum)
  fi
  (echo "$sources"; echo "$options"; cat "$toolchain"
    x86_64-w64-mingw32-gcc-posix --version | head -1) | sha256sum | cut -c1-12
}

# Configures, builds and installs the CMake project in SOURCE for Windows into PREFIX, through a
# work folder of the cache: PREFIX is there whole or not at all.
#   cross_build NAME SOURCE PREFIX CMAKE-OPTION...
cross_build() {
  local name=$1 source=$2 target=$3
  shift 3
  echo "== $name for Windows (once, into $target)"
  mkdir -p "$cache"
  work=$(mktemp -d "$cache/build.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  cmake -S "$source" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$work/install" "$@" \
    >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; exit 1; }
  { cmake --build "$work/build" && cmake --install "$work/build"; } >"$work/build.log" 2>&1 ||
    { tail -n 40 "$work/build.log" >&2; exit 1; }
  rm -rf "$target"
  mv "$work/install" "$target"
  rm -rf "$work"
  trap - EXIT
}

# --- Connector/C, once per version and source -----------------------------------------------
connector=$root/third_party/mariadb-connector-c
version=$(sed -nE 's/^SET\(CPACK_PACKAGE_VERSION_(MAJOR|MINOR|PATCH) ([0-9]+)\)/\2/p' \
  "$connector/CMakeLists.txt" | paste -sd.)
connector_options=(
  -DWITH_SSL=SCHANNEL -DWITH_UNIT_TESTS=OFF -DWITH_CURL=OFF -DWITH_EXTERNAL_ZLIB=OFF
  -DCLIENT_PLUGIN_DIALOG=STATIC -DCLIENT_PLUGIN_CLIENT_ED25519=STATIC
  -DCLIENT_PLUGIN_CACHING_SHA2_PASSWORD=STATIC -DCLIENT_PLUGIN_SHA256_PASSWORD=STATIC
  -DCLIENT_PLUGIN_MYSQL_CLEAR_PASSWORD=STATIC
)
prefix=$cache/mariadb-connector-c-$version-$(build_key "${connector_options[*]}" \
  third_party/mariadb-connector-c)
if [ ! -f "$prefix/lib/mariadb/libmariadbclient.a" ]; then
  cross_build "Connector/C $version" "$connector" "$prefix" "${connector_options[@]}"
fi

# --- libxlsxwriter, once per version and source ---------------------------------------------
# Its zlib is the one Connector/C carries, already linked into libmariadbclient.a: its zlib.h and
# the zconf.h that Connector/C's build makes of zconf.h.cmakein (no Z_PREFIX; MinGW has unistd.h).
xlsxwriter=$root/third_party/libxlsxwriter
zlib=third_party/mariadb-connector-c/external/zlib
xlsx_version=$(sed -nE 's/^#define LXW_VERSION "([0-9.]+)"/\1/p' "$xlsxwriter/include/xlsxwriter.h")
xlsx_options=(-DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
  -DUSE_DTOA_LIBRARY=ON)
xlsx_key=$(build_key "${xlsx_options[*]}" third_party/libxlsxwriter "$zlib")
xlsx_prefix=$cache/libxlsxwriter-$xlsx_version-$xlsx_key
if [ ! -f "$xlsx_prefix/lib/libxlsxwriter.a" ]; then
  zlib_headers=$cache/zlib-headers-$xlsx_key
  mkdir -p "$zlib_headers"
  cp "$zlib/zlib.h" "$zlib_headers/"
  sed -e '/#cmakedefine Z_PREFIX/d' -e 's/#cmakedefine Z_HAVE_UNISTD_H/#define Z_HAVE_UNISTD_H/' \
    "$zlib/zconf.h.cmakein" >"$zlib_headers/zconf.h"
  cross_build "libxlsxwriter $xlsx_version" "$xlsxwriter" "$xlsx_prefix" "${xlsx_options[@]}" \
    -DZLIB_INCLUDE_DIR="$zlib_headers" -DZLIB_LIBRARY="$prefix/lib/mariadb/libmariadbclient.a"
  rm -rf "$zlib_headers"
fi

# --- conferez-cli.exe and the arithmetic tests ----------------------------------------------
mkdir -p "$build"
# The build lists the arithmetic tests by running them under Wine, one program after another: one
# Wine server held for the whole build, stopped whatever happens.
echo "== Wine prefix in $WINEPREFIX"
scripts/wine-server.sh start
trap 'scripts/wine-server.sh stop' EXIT
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCONFEREZ_CONNECTOR_C="$prefix" \
  -DCONFEREZ_XLSXWRITER="$xlsx_prefix" >/dev/null
cmake --build "$build" -j "$(nproc)"

# --- the zip and the installer -------------------------------------------------------------
scripts/pack-windows.sh "$build" "$build/conferez-cli-windows-x86_64.zip"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
# Installers of earlier versions go: the build folder holds the one of its version.
find "$build" -maxdepth 1 -name 'conferez-setup-*-x86_64.exe' \
  ! -name "conferez-setup-$version-x86_64.exe" -delete
scripts/pack-windows-installer.sh "$build" "$build/conferez-setup-$version-x86_64.exe"
