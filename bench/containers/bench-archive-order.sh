#!/usr/bin/env bash
# Archives whose entries lie out of order, measured: the catalogue lists the
# libraries of an archive in sorted order whatever order the archive keeps.
#  - a .zip of 20,000 libraries of one record, its entries in random order,
#    takes at most 1.5 times as long as the same zip in sorted order (a zip is
#    read through its central directory, each entry from where it lies);
#  - the same in reversed order, and 100,000 libraries reversed (a zip64);
#  - a .tar.gz of 30 libraries of 4.2 MB, reversed, takes at most 1.5 times as
#    long as sorted (a compressed tar is read straight through, twice at most);
#  - the peak resident memory of each run stays within 64 MB.
# The archives are made by the real tools: zip, tar.
#
# Usage: bench/containers/bench-archive-order.sh [BUILD_DIR]   (default: build)
# RUNS=n times each command n times (default 3) and reports the median.
# Needs about 500 MB free in the temporary folder; everything made there is removed.
source "$(dirname "$0")/../bench-common.sh"
bench_start order 3 "${1:-}"
bench_tools zip tar

echo "Making zips of 20,000 and 100,000 libraries of one record, and a tar.gz of 30 libraries of 4.2 MB ..."
"$make" "$work/small" 20000 1
"$make" "$work/many" 100000 1
"$make" "$work/big" 30 16400
# A fixed seed, so that every run measures the same random order.
(cd "$work/small" && find . -type f -name '*.lib' | sort | zip -q ../sorted.zip -@)
(cd "$work/small" && find . -type f -name '*.lib' | awk 'BEGIN { srand(20000) } { print rand() "\t" $0 }' | sort -n | cut -f2- | zip -q ../random.zip -@)
(cd "$work/small" && find . -type f -name '*.lib' | sort -r | zip -q ../reversed.zip -@)
(cd "$work/many" && find . -type f -name '*.lib' | sort | zip -q ../many-sorted.zip -@)
(cd "$work/many" && find . -type f -name '*.lib' | sort -r | zip -q ../many-reversed.zip -@)
(cd "$work/big" && find . -type f -name '*.lib' | sort | tar czf ../big-sorted.tar.gz -T -)
(cd "$work/big" && find . -type f -name '*.lib' | sort -r | tar czf ../big-reversed.tar.gz -T -)
rm -rf "$work/small" "$work/many" "$work/big"

catalog() { "$list" catalog --names "$names" --format csv "$work/$1"; }

echo
echo "Speed (median of $runs runs, files in the page cache) and peak resident memory:"
# Prints a row for the archive, with its peak memory; against: the sorted run's
# time, with the goal.
archive_row() {  # archive, label, [sorted time, goal]
  local time memory
  time=$(median catalog "$1")
  memory=$(peak "$list" catalog --names "$names" --format csv "$work/$1")
  if [ $# -gt 2 ]; then
    printf '  %-34s %7.3f s  %5sx of sorted (goal at most %sx)  %7s kB\n' "$2" "$time" "$(ratio "$time" "$3")" "$4" "$memory"
  else
    printf '  %-34s %7.3f s                                   %7s kB\n' "$2" "$time" "$memory"
  fi
  last=$time
}
archive_row sorted.zip "zip of 20,000, sorted"
sorted=$last
archive_row random.zip "zip of 20,000, random order" "$sorted" 1.50
archive_row reversed.zip "zip of 20,000, reversed" "$sorted" 1.50
archive_row many-sorted.zip "zip of 100,000, sorted"
sorted=$last
archive_row many-reversed.zip "zip of 100,000, reversed" "$sorted" 1.50
archive_row big-sorted.tar.gz "tar.gz of 30 x 4.2 MB, sorted"
sorted=$last
archive_row big-reversed.tar.gz "tar.gz of 30 x 4.2 MB, reversed" "$sorted" 1.50
echo "(memory goal: at most 65,536 kB each)"
