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

if [ ! -e "$prefix/.sonafex-ready" ]; then
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -e "$prefix/.sonafex-ready" ]; then
    "$loader" wineboot --init >/dev/null 2>&1 || true
    /usr/lib/wine/wineserver -w || true
    : >"$prefix/.sonafex-ready"
  fi
  flock -u 9
  exec 9>&-
fi

[ $# -eq 0 ] && exit 0
[ -z "$alone" ] || /usr/lib/wine/wineserver -w || true
exec "$loader" "$@"
