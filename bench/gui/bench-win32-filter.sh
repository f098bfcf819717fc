#!/usr/bin/env bash
# The Win32 collection window's filter under Wine: a keystroke in the filter
# repainted within 50 ms at 38,656 patches (604 libraries of 64). The window
# measures itself when SONAFEX_COLLECTION_MEASURE is set (see
# frontend/win32/collection/FilterMeasurement.cpp): it types "p", "pa", "pad",
# takes them back and types "b", three times, each keystroke's text set and
# every control repainted, then prints the median and the slowest keystroke,
# and what one message to the list view costs (microseconds, from 1,000), and
# ends.
#
# Usage: bench/gui/bench-win32-filter.sh [BUILD_DIR] [WINDOWS_BUILD_DIR]
#        (default: build and build-windows; the Linux build makes the libraries)
# RUNS=n runs it n times (default 3).
# Its own Wine prefix, so a window test running meanwhile in the build's prefix
# is not disturbed.
source "$(dirname "$0")/../bench-common.sh"
bench_start win32-filter 3 "${1:-}"
windows="$(realpath "${2:-$repo/build-windows}")"
window="$windows/bin/sonafex-collection.exe"
[ -e "$window" ] || { echo "no $window; build first (cmake --workflow --preset windows)" >&2; exit 2; }
bench_tools xvfb-run

echo "Making 604 libraries of 64 patches (38,656 patches) in $work ..."
"$make" "$work/x1" 604 64
cp "$names" "$work/"

for ((i = 0; i < runs; i++)); do
  echo "run $((i + 1)):"
  (cd "$work" && SONAFEX_COLLECTION_MEASURE=1 xvfb-run -a -s "-screen 0 1280x1024x24" \
     "$repo/scripts/wine-run.sh" --prefix "$windows/wineprefix-bench" --alone "$window" --names d20sem.hru x1 2>&1 |
     grep -E '^(patches|filter-|unmark-|list-message-)' | sed 's/^/  /')
done
