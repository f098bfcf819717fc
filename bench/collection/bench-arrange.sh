#!/usr/bin/env bash
# The arranging actions' goals, measured with the files in the page cache:
#  - copy, move within a library and delete, each on a 256 MB library (the
#    first one, with its .bak, every run), within 1.5 times `cp` of that
#    library plus its sync;
#  - a move between two 256 MB libraries within 1.5 times two such copies.
# The model's move of 1,000 patches and its undo are in bench-model.sh.
#
# Usage: bench/collection/bench-arrange.sh [BUILD_DIR]   (default: build)
# RUNS=n times each command n times (default 5) and reports the median.
# Needs about 1.3 GB free in the temporary folder; everything made there is removed.
source "$(dirname "$0")/../bench-common.sh"
bench_start arrange 5 "${1:-}"

echo "Making two 256 MB libraries ..."
"$make" "$work/a" 1 1048576
"$make" "$work/b" 1 1048576
one="$work/a/set0/lib0.lib"
two="$work/b/set0/lib0.lib"
copy_and_sync() { cp "$one" "$work/copy.lib" && sync "$work/copy.lib"; rm -f "$work/copy.lib"; }
two_copies() { copy_and_sync; copy_and_sync; }
cp_time=$(median copy_and_sync)
echo "cp + sync of 256 MB: ${cp_time} s"

# Each run starts without a .bak, so each makes one. The library's size moves
# by 1,000 patches a run at most.
copy_run() { rm -f "$one.bak"; "$list" copy "$one" 500001-501000 "$one" --at 1; }
move_run() { rm -f "$one.bak"; "$list" move "$one" 1-1000,600000-600999 "$one" --at 300000; }
delete_only() { rm -f "$one.bak"; "$list" delete "$one" 1-1000; }
between_run() { rm -f "$one.bak" "$two.bak"; "$list" move "$one" 1-1000 "$two" --at 500000; "$list" move "$two" 1-1000 "$one" --at 1; }

t=$(median copy_run)
echo "copy of 1,000 patches within it (--at 1): ${t} s = $(ratio "$t" "$cp_time") x (goal <= 1.5)"
t=$(median move_run)
echo "move of 2,000 patches within it (--at 300000): ${t} s = $(ratio "$t" "$cp_time") x (goal <= 1.5)"
t=$(median delete_only)
echo "delete of 1,000 patches: ${t} s = $(ratio "$t" "$cp_time") x (goal <= 1.5)"
pair=$(median two_copies)
# Two moves a run, each writing both libraries: halved to one move.
t=$(median between_run)
t=$(echo "$t / 2" | bc -l)
echo "two cp + sync: ${pair} s; move of 1,000 patches between them: $(printf %.3f "$t") s = $(ratio "$t" "$pair") x (goal <= 1.5)"
