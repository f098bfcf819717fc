#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, for ctest and by hand:
#   scripts/wine-run.sh [--prefix DIR] build-windows/bin/sonafex-list.exe library demo.lib
# Without a program it only makes the prefix.
# The Wine prefix lives in the build folder (DIR; by default
# build-windows/wineprefix of this project) so nothing outside the build is
# touched. It is created once; a lock keeps two tests that start
# together from creating it twice. Wine's own diagnostics are silenced.
set -euo pipefail

project="$(cd "$(dirname "$0")/.." && pwd)"
prefix="$project/build-windows/wineprefix"
if [ "${1:-}" = --prefix ]; then
  prefix="$2"
  shift 2
fi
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
exec "$loader" "$@"
