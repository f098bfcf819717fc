#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, for ctest and by hand:
#   scripts/wine-run.sh [--prefix DIR] [--alone] build-windows/bin/sonafex-list.exe library demo.lib
# Without a program it only makes the prefix. --alone first waits for the
# prefix's running Wine session to end: a session that a program without a
# display started (a console test, which keeps it some 3 s after it ends)
# shows no window of a program that joins it later.
# The Wine prefix lives in the build folder (DIR; by default
# build-windows/wineprefix of this project) so nothing outside the build is
# touched. It is created once; a lock keeps two tests that start
# together from creating it twice. Wine's own diagnostics are silenced.
set -euo pipefail

project="$(cd "$(dirname "$0")/.." && pwd)"
prefix="$project/build-windows/wineprefix"
alone=
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) prefix="$2"; shift 2 ;;
    --alone) alone=1; shift ;;
    *) break ;;
  esac
done
mkdir -p "$(dirname "$prefix")"
prefix="$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")"
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
# No "install Mono/Gecko?" dialogs while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
loader=/usr/lib/wine/wine64

# Windows are not left to a window manager: the virtual displays the tests
# and pictures use have none, and for a managed window Wine's X11 driver waits
# up to 2 s at every hide for the manager to confirm it ("wait_for_withdrawn_state
# ... wait timed out" under WINEDEBUG=fixme+event). sonafex.exe took 2 s to end
# after a close and 6 s after a cancelled file dialog that way; the window
# tests 87 s instead of 8 s.
if [ ! -e "$prefix/.sonafex-ready" ] || [ ! -e "$prefix/.sonafex-unmanaged" ]; then
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -e "$prefix/.sonafex-ready" ]; then
    "$loader" wineboot --init >/dev/null 2>&1 || true
    /usr/lib/wine/wineserver -w || true
    : >"$prefix/.sonafex-ready"
  fi
  if [ ! -e "$prefix/.sonafex-unmanaged" ]; then
    "$loader" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
    /usr/lib/wine/wineserver -w || true
    : >"$prefix/.sonafex-unmanaged"
  fi
  flock -u 9
  exec 9>&-
fi

[ $# -eq 0 ] && exit 0
[ -z "$alone" ] || /usr/lib/wine/wineserver -w || true
exec "$loader" "$@"
