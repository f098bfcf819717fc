#!/usr/bin/env bash
# The collection model's goals, measured with the files in the page cache:
#  - its scan of 10,000 libraries of 64 patches takes at most 1.5 times
#    `sonafex-list catalog --format csv` on the same files, and holds them in
#    at most 100 MB;
#  - it filters all 640,000 patches by a name text in at most 50 ms and sorts
#    them by name in at most 500 ms;
#  - a rename of one patch in a 256 MB library, the first one (with its .bak)
#    included, costs at most 1.5 times `cp` of that file plus its sync.
#
# Usage: bench/collection/bench-model.sh [BUILD_DIR]   (default: build)
# RUNS=n times each command n times (default 5) and reports the median.
# Needs about 800 MB free in the temporary folder; everything made there is removed.
source "$(dirname "$0")/../bench-common.sh"
bench_start model 5 "${1:-}" sonafex-bench-model
model="$build/bin/sonafex-bench-model"

echo "Making 10,000 libraries of 64 patches in $work ..."
"$make" "$work/x1" 10000 64

catalog=$(median "$list" catalog --format csv --names "$names" "$work/x1")
echo "catalog --format csv: ${catalog} s"
"$model" "$work/x1" >/dev/null  # warm
scans=()
for ((i = 0; i < runs; i++)); do
  out="$("$model" "$work/x1")"
  scans+=("$(echo "$out" | awk '/^scan seconds/ {print $3}')")
done
scan=$(printf '%s\n' "${scans[@]}" | median_of)
echo "$out"
echo "model scan (median of $runs): ${scan} s = $(echo "$scan / $catalog" | bc -l | cut -c1-4) x catalog (goal <= 1.5)"

echo "Making a 256 MB library ..."
"$make" "$work/big" 1 1048576
big="$work/big/set0/lib0.lib"
copy_and_sync() { cp "$big" "$work/copy.lib" && sync "$work/copy.lib"; rm -f "$work/copy.lib"; }
cp_time=$(median copy_and_sync)
# The first rename makes the .bak too; every run starts from a library without one.
first_rename() { rm -f "$big.bak"; "$list" rename "$big" 524288 "Renamed"; }
rename_time=$(median first_rename)
echo "cp + sync of 256 MB: ${cp_time} s; first rename: ${rename_time} s = $(echo "$rename_time / $cp_time" | bc -l | cut -c1-4) x (goal <= 1.5)"
