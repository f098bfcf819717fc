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
set -euo pipefail

repo="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(realpath "${1:-$repo/build}")"
list="$build/bin/sonafex-list"
make="$build/bin/sonafex-make-libraries"
runs="${RUNS:-3}"
for program in "$list" "$make"; do
  [ -x "$program" ] || { echo "no $program; build first (cmake --build --preset default)" >&2; exit 2; }
done
for tool in zip tar /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: bash scripts/setup-debian.sh" >&2; exit 2; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/sonafex-order-XXXXXX")"
trap 'rm -rf "$work"' EXIT
names="$repo/examples/d20sem.hru"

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

# Median wall time in seconds of running "$@" $runs times, after one warm-up run.
median() {
  local times=() i start end
  "$@"
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
catalog() { "$list" catalog --names "$names" --format csv "$work/$1" > /dev/null; }
peak() {
  /usr/bin/time -o "$work/peak" -f %M "$list" catalog --names "$names" --format csv "$work/$1" > /dev/null || true
  tail -1 "$work/peak"
}

echo
echo "Speed (median of $runs runs, files in the page cache) and peak resident memory:"
# Prints a row for the archive; against: the sorted run's time, with the goal.
row() {  # archive, label, [sorted time, goal]
  local time memory
  time=$(median catalog "$1")
  memory=$(peak "$1")
  if [ $# -gt 2 ]; then
    printf '  %-34s %7.3f s  %5sx of sorted (goal at most %sx)  %7s kB\n' "$2" "$time" "$(ratio "$time" "$3")" "$4" "$memory"
  else
    printf '  %-34s %7.3f s                                   %7s kB\n' "$2" "$time" "$memory"
  fi
  last=$time
}
row sorted.zip "zip of 20,000, sorted"
sorted=$last
row random.zip "zip of 20,000, random order" "$sorted" 1.50
row reversed.zip "zip of 20,000, reversed" "$sorted" 1.50
row many-sorted.zip "zip of 100,000, sorted"
sorted=$last
row many-reversed.zip "zip of 100,000, reversed" "$sorted" 1.50
row big-sorted.tar.gz "tar.gz of 30 x 4.2 MB, sorted"
sorted=$last
row big-reversed.tar.gz "tar.gz of 30 x 4.2 MB, reversed" "$sorted" 1.50
echo "(memory goal: at most 65,536 kB each)"
