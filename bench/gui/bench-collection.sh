#!/usr/bin/env bash
# The collection window's goals, measured on 10,000 libraries of 64 patches
# (640,000 patches), files in the page cache:
#  - from the program's start to every row in the table at most twice the time
#    of `sonafex-list catalog --format csv` on the same files;
#  - resident memory at most 200 MB;
#  - a keystroke in the filter repainted within 100 ms, a sort within 1 s;
#  - choosing a library, pasting 1,000 patches into it, deleting them and an
#    undo each repainted within 100 ms;
#  - no pause of the event loop over 100 ms while the libraries are read.
# The window measures itself when SONAFEX_COLLECTION_MEASURE is set (see
# frontend/qt/collection/Measurement.cpp) and ends; the start is taken here,
# just before the program is started.
#
# Usage: bench/gui/bench-collection.sh [BUILD_DIR]   (default: build)
# RUNS=n runs each n times (default 3) and reports the median.
source "$(dirname "$0")/../bench-common.sh"
bench_start collection 3 "${1:-}" sonafex-collection
window="$build/bin/sonafex-collection"
echo "Making 10,000 libraries of 64 patches in $work ..."
"$make" "$work/x1" 10000 64

catalog_csv() { "$list" catalog --names "$names" --format csv "$work/x1" > /dev/null; }
catalog_csv  # warms the page cache
catalog_times=()
for ((i = 0; i < runs; i++)); do
  start=$(date +%s.%N)
  catalog_csv
  end=$(date +%s.%N)
  catalog_times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')")
done
catalog=$(printf '%s\n' "${catalog_times[@]}" | median_of)

# One run of the window: its figures, one "key value" a line, with the time
# from start to rows in seconds first.
window_run() {
  local start out
  start=$(date +%s%N)
  out=$(SONAFEX_COLLECTION_MEASURE=1 QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" \
        "$window" --names "$names" "$work/x1" 2>&1 >/dev/null | grep -v -e XDG_RUNTIME -e propagateSizeHints)
  shown=$(awk '$1 == "shown-at-epoch-ns" { print $2 }' <<<"$out")
  awk -v a="$start" -v b="$shown" 'BEGIN { printf "start-to-rows-s %.3f\n", (b - a) / 1e9 }'
  echo "$out"
}
window_run > /dev/null  # warm-up
for ((i = 0; i < runs; i++)); do window_run > "$work/run$i"; done

figure() { for ((i = 0; i < runs; i++)); do awk -v k="$1" '$1 == k || $1 == k":" { print $2 }' "$work/run$i"; done | median_of; }
rows=$(figure rows)
start_to_rows=$(figure start-to-rows-s)
echo
echo "Collection window, $rows patches (median of $runs runs):"
printf '  catalog --format csv            %6.3f s\n' "$catalog"
printf '  start to every row shown        %6.3f s   (%.2fx of catalog, goal at most 2x)\n' "$start_to_rows" \
  "$(awk -v a="$start_to_rows" -v b="$catalog" 'BEGIN { print a / b }')"
printf '  longest event-loop pause (scan) %6s ms  (goal at most 100)\n' "$(figure longest-pause-during-scan-ms)"
printf '  filter keystroke to repaint     %6s ms  (goal at most 100)\n' "$(figure keystroke-to-repaint-ms)"
printf '  sort by name                    %6s ms  (goal at most 1000)\n' "$(figure sort-by-name-ms)"
printf '  sort by library                 %6s ms  (goal at most 1000)\n' "$(figure sort-by-library-ms)"
printf '  choose a library                %6s ms  (goal at most 100)\n' "$(figure choose-library-ms)"
printf '  paste 1,000 patches             %6s ms  (goal at most 100)\n' "$(figure paste-1000-ms)"
printf '  delete them                     %6s ms  (goal at most 100)\n' "$(figure delete-1000-ms)"
printf '  undo the deletion               %6s ms  (goal at most 100)\n' "$(figure undo-ms)"
printf '  peak resident memory            %6s kB  (goal at most 204800)\n' "$(figure VmHWM)"
