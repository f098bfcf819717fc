#!/usr/bin/env bash
# The catalogue's speed and memory goals, measured:
#  - `sonafex-list catalog --format csv` over 10,000 libraries of 64 patches
#    (164 MB) takes at most 1.5 times as long as reading the same files
#    (find | xargs cat > /dev/null), both with the files in the page cache;
#  - the peak resident memory of catalog, find and check does not grow with the
#    number of patches: the same 10,000 libraries with 640 patches each (1.64 GB)
#    are measured beside the 64-patch ones (check keeps one table of names,
#    which does grow with the number of different names: shown, not a goal).
#
# Usage: bench/catalog/bench-catalog.sh [BUILD_DIR]   (default: build)
# RUNS=n times each command n times (default 5) and reports the median.
# Needs about 1.9 GB free in the temporary folder; everything made there is removed.
set -euo pipefail

repo="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(realpath "${1:-$repo/build}")"
list="$build/bin/sonafex-list"
make="$build/bin/sonafex-make-libraries"
runs="${RUNS:-5}"
for program in "$list" "$make"; do
  [ -x "$program" ] || { echo "no $program; build first (cmake --build --preset default)" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing: apt-get install time" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/sonafex-catalog-XXXXXX")"
trap 'rm -rf "$work"' EXIT
names="$repo/examples/d20sem.hru"

echo "Making 10,000 libraries of 64 patches and 10,000 of 640 in $work ..."
"$make" "$work/x1" 10000 64
"$make" "$work/x10" 10000 640
echo "1x: $(du -sb "$work/x1" | cut -f1) bytes; 10x: $(du -sb "$work/x10" | cut -f1) bytes"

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

read_all() { find "$work/x1" -type f -name '*.lib' -print0 | xargs -0 cat > /dev/null; }
# A second yardstick: cat writing the same bytes into a file. Where cat into
# /dev/null is slowed by the kernel (as on the development VM, see
# docs/benchmarks.md) this one tells the cost of just reading the files.
read_into_file() { find "$work/x1" -type f -name '*.lib' -print0 | xargs -0 cat > "$work/all.bin"; }
catalog_csv() { "$list" catalog --names "$names" --format csv "$work/x1" > /dev/null; }

echo
echo "Speed (median of $runs runs, files in the page cache):"
cat_time=$(median read_all)
file_time=$(median read_into_file)
rm -f "$work/all.bin"
catalog_time=$(median catalog_csv)
printf '  find | xargs cat           %6.3f s\n' "$cat_time"
printf '  find | xargs cat > file    %6.3f s\n' "$file_time"
printf '  catalog --format csv       %6.3f s   (%.2fx of cat to /dev/null, goal at most 1.50x; %.2fx of cat to a file)\n' \
  "$catalog_time" "$(awk -v a="$catalog_time" -v b="$cat_time" 'BEGIN { print a / b }')" \
  "$(awk -v a="$catalog_time" -v b="$file_time" 'BEGIN { print a / b }')"

# Peak resident memory in kB of one run.
# Findings make check exit 1, which is no failure of the measurement.
peak() {
  /usr/bin/time -o "$work/peak" -f %M "$@" > /dev/null || true
  tail -1 "$work/peak"
}

echo
echo "Peak resident memory (kB):        64 patches a library   640 patches a library"
for action in "catalog --format csv" "catalog --format json" "find --category 3 --name P00" "check"; do
  # shellcheck disable=SC2086
  one=$(peak "$list" $action --names "$names" "$work/x1")
  # shellcheck disable=SC2086
  ten=$(peak "$list" $action --names "$names" "$work/x10")
  printf '  %-30s %12s %22s\n' "$action" "$one" "$ten"
done
