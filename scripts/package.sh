#!/usr/bin/env bash
# Makes the two packages from the builds the test command makes:
#   build/conferez_<version>_amd64.deb                     Debian 12 and later (CPack, from build/)
#   build-windows/conferez-setup-<version>-x86_64.exe      Windows, 64 bits (NSIS)
#   CONFEREZ_WINDOWS=0 scripts/package.sh                  only the Debian package
# The version is the one of project() in the top CMakeLists.txt. Debian 12, as root: installs what
# is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${CONFEREZ_BUILD_DIR:-$root/build}

scripts/install-deps.sh
# The test command's plain build, configured as it configures it.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCONFEREZ_SANITIZE=OFF \
  -DCONFEREZ_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
(cd "$build" && cpack -G DEB >/dev/null)
packages=("$build/conferez_${version}_amd64.deb")

if [ "${CONFEREZ_WINDOWS:-1}" = 1 ]; then
  scripts/build-windows.sh
  windows_build=${CONFEREZ_WINDOWS_BUILD_DIR:-$root/build-windows}
  packages+=("$windows_build/conferez-setup-${version}-x86_64.exe")
fi
for package in "${packages[@]}"; do
  [ -f "$package" ] || { echo "$0: $package was not made" >&2; exit 1; }
  echo "$package"
done
