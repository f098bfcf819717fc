#!/usr/bin/env bash
# The Win32 collection window's filter under Wine: a keystroke in the filter
# repainted within 50 ms at 38,656 patches (604 libraries of 64). The window
# measures itself when SONAFEX_COLLECTION_MEASURE is set (see
# frontend/win32/collection/FilterMeasurement.cpp): it types "p", "pa", "pad",
# takes them back and types "b", three times, each keystroke's text set and
# every control repainted, then prints the median and the slowest keystroke
# and ends.
#
# Usage: bench/gui/bench-win32-filter.sh [BUILD_DIR] [WINDOWS_BUILD_DIR]
#        (default: build and build-windows; the Linux build makes the libraries)
# RUNS=n runs it n times (default 3).
# Its own Wine prefix, so a window test running meanwhile in the build's prefix
# is not disturbed.
set -euo pipefail

repo="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(realpath "${1:-$repo/build}")"
windows="$(realpath "${2:-$repo/build-windows}")"
make="$build/bin/sonafex-make-libraries"
window="$windows/bin/sonafex-collection.exe"
runs="${RUNS:-3}"
for program in "$make" "$window"; do
  [ -e "$program" ] || { echo "no $program; build both presets first" >&2; exit 2; }
done
command -v xvfb-run >/dev/null || { echo "needs xvfb-run (scripts/setup-debian.sh installs it)" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/sonafex-win32-filter-XXXXXX")"
trap 'rm -rf "$work"' EXIT
echo "Making 604 libraries of 64 patches (38,656 patches) in $work ..."
"$make" "$work/x1" 604 64
cp "$repo/examples/d20sem.hru" "$work/"

for ((i = 0; i < runs; i++)); do
  echo "run $((i + 1)):"
  (cd "$work" && SONAFEX_COLLECTION_MEASURE=1 xvfb-run -a -s "-screen 0 1280x1024x24" \
     "$repo/scripts/wine-run.sh" --prefix "$windows/wineprefix-bench" --alone "$window" --names d20sem.hru x1 2>&1 |
     grep -E '^(patches|filter-|unmark-)' | sed 's/^/  /')
done
