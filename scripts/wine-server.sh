#!/usr/bin/env bash
# One Wine server for a whole build or test run, in the prefix that $WINEPREFIX names.
#   wine-server.sh start   initialises the prefix if new and starts a persistent server there
#   wine-server.sh stop    stops that server and every Wine process of the prefix
# Wine's server quits a few seconds after its last client leaves; a program started just then
# loses its connection ("wine client error: recvmsg"). A server that never quits removes that
# race for every program started after it, one after another or in parallel. Needs $WINEPREFIX and
# $CONFEREZ_WINE (scripts/wine, or a wine64 loader), as `scripts/build-windows.sh env` prints them;
# the server is the one beside the loader ($CONFEREZ_WINE_LOADER, /usr/lib/wine/wine64 by default).
set -euo pipefail

cmd=${1:?usage: wine-server.sh start|stop}
: "${WINEPREFIX:?WINEPREFIX is not set}"
: "${CONFEREZ_WINE:?CONFEREZ_WINE is not set}"
loader=${CONFEREZ_WINE_LOADER:-/usr/lib/wine/wine64}
wineserver=${loader%/*}/wineserver

stop() {
  "$wineserver" -k 2>/dev/null || true
  # Until it is gone: the prefix's registry is saved, and a new server can start in its place.
  "$wineserver" -w 2>/dev/null || true
}

case "$cmd" in
  start)
    # A server left by an earlier program may be about to quit, or one of a run that was killed
    # may never quit: either way, ours takes its place.
    stop
    mkdir -p "$WINEPREFIX"
    "$wineserver" -p  # returns once the server listens
    # Makes a new prefix (or brings an existing one up to date) under that server; it returns
    # when the prefix is ready, so that no test pays for it or races it.
    "$CONFEREZ_WINE" wineboot --init >/dev/null 2>&1
    # Tahoma, the window's face, as every Windows has it: Wine's own (Debian fonts-wine) in the
    # prefix's font folder, where this Wine finds it (it does not look in its data folder).
    fonts=$WINEPREFIX/drive_c/windows/Fonts
    for face in /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf; do
      if [ -f "$face" ] && [ -d "$fonts" ] && [ ! -f "$fonts/${face##*/}" ]; then
        cp "$face" "$fonts/"
      fi
    done
    ;;
  stop)
    stop
    ;;
  *)
    echo "usage: wine-server.sh start|stop" >&2
    exit 2
    ;;
esac
