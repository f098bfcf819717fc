#!/usr/bin/env bash
# The collection window's goals, measured on 10,000 libraries of 64 patches
# (640,000 patches), files in the page cache, on two collections: the one
# `sonafex-make-libraries` makes (90 sounds, nearly every patch a twin) and
# one where every sound differs (`--distinct-sounds`):
#  - from the program's start to every row in the table at most twice the time
#    of `sonafex-list catalog --format csv` on the same files, and no later
#    than the window as it was before arranging came (commit 6b066dc);
#  - resident memory at most 200 MB, and at most 1.1 times that window's
#    after the same steps (the rows shown, a keystroke, two sorts);
#  - a keystroke in the filter repainted within 100 ms, a sort within 1 s;
#  - choosing a library, pasting 1,000 patches into it, deleting them and an
#    undo each repainted within 100 ms;
#  - no pause of the event loop over 100 ms while the libraries are read.
# The window measures itself when SONAFEX_COLLECTION_MEASURE is set (see
# frontend/qt/collection/Measurement.cpp) and ends; the start is taken here,
# just before the program is started. The window of 6b066dc is built once
# beside this one (OLD_WINDOW_BUILD=DIR takes a build there instead;
# OLD_WINDOW=0 leaves it out), and the two are run in turn, run by run.
#
# Usage: bench/gui/bench-collection.sh [BUILD_DIR]   (default: build)
# RUNS=n runs each n times (default 5) and reports the median.
source "$(dirname "$0")/../bench-common.sh"
bench_start collection 5 "${1:-}" sonafex-collection
window="$build/bin/sonafex-collection"
old_window_commit=6b066dc

old_window=""
if [ "${OLD_WINDOW:-1}" != 0 ]; then
  if [ -n "${OLD_WINDOW_BUILD:-}" ]; then
    old_window="$(realpath "$OLD_WINDOW_BUILD")/bin/sonafex-collection"
  else
    cache="${XDG_CACHE_HOME:-$HOME/.cache}/sonafex-bench/$old_window_commit"
    old_window="$cache/build/bin/sonafex-collection"
    if [ ! -x "$old_window" ]; then
      echo "Building the collection window as it was at $old_window_commit in $cache (once) ..."
      rm -rf "$cache" && mkdir -p "$cache/src"
      git -C "$repo" archive "$old_window_commit" | tar -x -C "$cache/src"
      if command -v ccache >/dev/null; then
        export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
      fi
      cmake -S "$cache/src" -B "$cache/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
      cmake --build "$cache/build" --target sonafex-collection -j 2 >/dev/null
    fi
  fi
  [ -x "$old_window" ] || { echo "no $old_window" >&2; exit 2; }
fi

echo "Making 10,000 libraries of 64 patches in $work, twice (twins; every sound different) ..."
"$make" "$work/x1" 10000 64
"$make" --distinct-sounds "$work/d1" 10000 64

catalog_csv() { "$list" catalog --names "$names" --format csv "$work/x1" > /dev/null; }
catalog=$(median catalog_csv)

# One run of a window on a folder: its figures, one "key value" a line, with
# the time from start to rows in seconds first.
window_run() {
  local program=$1 folder=$2 start out shown
  start=$(date +%s%N)
  out=$(SONAFEX_COLLECTION_MEASURE=1 QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" \
        "$program" --names "$names" "$folder" 2>&1 >/dev/null | grep -v -e XDG_RUNTIME -e propagateSizeHints)
  shown=$(awk '$1 == "shown-at-epoch-ns" { print $2 }' <<<"$out")
  awk -v a="$start" -v b="$shown" 'BEGIN { printf "start-to-rows-s %.3f\n", (b - a) / 1e9 }'
  echo "$out"
}

# figure FILE-PREFIX KEY: the median of KEY over the runs written to FILE-PREFIX0, 1, ...
figure() {
  local i
  for ((i = 0; i < runs; i++)); do awk -v k="$2" '$1 == k || $1 == k":" { print $2 }' "$1$i"; done | median_of
}

echo "Load average before the runs: $(cut -d' ' -f1-3 /proc/loadavg)"
for kind in x1 d1; do
  window_run "$window" "$work/$kind" > /dev/null  # warm-up
  [ -n "$old_window" ] && window_run "$old_window" "$work/$kind" > /dev/null
  for ((i = 0; i < runs; i++)); do
    window_run "$window" "$work/$kind" > "$work/new-$kind-$i"
    [ -n "$old_window" ] && window_run "$old_window" "$work/$kind" > "$work/old-$kind-$i"
  done
done
echo "Load average after the runs: $(cut -d' ' -f1-3 /proc/loadavg)"

for kind in x1 d1; do
  new="$work/new-$kind-"
  old="$work/old-$kind-"
  echo
  if [ "$kind" = x1 ]; then
    echo "Collection window, $(figure "$new" rows) patches, 90 sounds (median of $runs runs):"
    row "catalog --format csv" "$catalog s"
  else
    echo "Collection window, $(figure "$new" rows) patches, every sound different (median of $runs runs):"
  fi
  start_to_rows=$(figure "$new" start-to-rows-s)
  before_arranging=$(figure "$new" peak-before-arranging-kB)
  if [ -n "$old_window" ]; then
    old_rows=$(figure "$old" start-to-rows-s)
    old_peak=$(figure "$old" VmHWM)
    row "start to every row shown, $old_window_commit" "$old_rows s"
    row "start to every row shown, now" "$start_to_rows s" \
      "($(ratio "$start_to_rows" "$old_rows")x of $old_window_commit's, goal at most 1x)"
    row "longest event-loop pause (scan), $old_window_commit" "$(figure "$old" longest-pause-during-scan-ms) ms"
    row "longest event-loop pause (scan), now" "$(figure "$new" longest-pause-during-scan-ms) ms" "(goal at most 100)"
    row "peak memory, rows shown, now" "$(figure "$new" peak-at-rows-kB) kB"
    row "peak memory after keystroke and sorts, $old_window_commit" "$old_peak kB"
    row "peak memory after keystroke and sorts, now" "$before_arranging kB" \
      "($(ratio "$before_arranging" "$old_peak")x of $old_window_commit's, goal at most 1.1x)"
  else
    row "start to every row shown" "$start_to_rows s"
    row "longest event-loop pause (scan)" "$(figure "$new" longest-pause-during-scan-ms) ms" "(goal at most 100)"
    row "peak memory, rows shown" "$(figure "$new" peak-at-rows-kB) kB"
    row "peak memory after keystroke and sorts" "$before_arranging kB"
  fi
  [ "$kind" = x1 ] && row "start to every row shown, of catalog csv" "$(ratio "$start_to_rows" "$catalog")x" "(goal at most 2x)"
  row "filter keystroke to repaint" "$(figure "$new" keystroke-to-repaint-ms) ms" "(goal at most 100)"
  row "sort by name" "$(figure "$new" sort-by-name-ms) ms" "(goal at most 1000)"
  row "sort by library" "$(figure "$new" sort-by-library-ms) ms" "(goal at most 1000)"
  row "choose a library" "$(figure "$new" choose-library-ms) ms" "(goal at most 100)"
  row "paste 1,000 patches" "$(figure "$new" paste-1000-ms) ms" "(goal at most 100)"
  row "delete them" "$(figure "$new" delete-1000-ms) ms" "(goal at most 100)"
  row "undo the deletion" "$(figure "$new" undo-ms) ms" "(goal at most 100)"
  row "peak memory with arranging" "$(figure "$new" VmHWM) kB" "(goal at most 204800)"
done
