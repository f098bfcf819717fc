#!/usr/bin/env bash
# The catalogue's speed and memory goals, measured side by side with the
# catalogue as it was at commit 0026c6b (built from that commit, once, beside
# this build) and with cat, runs alternating, files in the page cache:
#  - `sonafex-list catalog` over 10,000 libraries of 64 patches (640,000
#    patches, 164 MB) takes at most half the time the old one takes in csv
#    and text, and at most 0.7 of it in json; the outputs are byte for byte
#    the old ones;
#  - the peak resident memory of catalog, find and check does not grow with the
#    number of patches: the same 10,000 libraries with 640 patches each (1.64 GB)
#    are measured beside the 64-patch ones (check keeps one table of names,
#    which does grow with the number of different names: shown, not a goal).
#
# Usage: bench/catalog/bench-catalog.sh [BUILD_DIR]   (default: build)
# RUNS=n runs each command n times (default 9) and reports the median;
# OLD_BUILD=DIR takes the old catalogue from that build folder.
# Needs about 1.9 GB free in the temporary folder; everything made there is removed.
source "$(dirname "$0")/../bench-common.sh"
bench_start catalog 9 "${1:-}"
old_catalogue

echo "Making 10,000 libraries of 64 patches and 10,000 of 640 in $work ..."
"$make" "$work/x1" 10000 64
"$make" "$work/x10" 10000 640
echo "1x: $(du -sb "$work/x1" | cut -f1) bytes; 10x: $(du -sb "$work/x10" | cut -f1) bytes"

read_all() { find "$work/x1" -type f -name '*.lib' -print0 | xargs -0 cat; }
for format in csv text json; do
  eval "new_$format() { \"\$list\" catalog --names \"\$names\" --format $format \"\$work/x1\"; }"
  eval "old_$format() { \"\$old_list\" catalog --names \"\$names\" --format $format \"\$work/x1\"; }"
  "new_$format" >"$work/new.out"
  "old_$format" >"$work/old.out"
  cmp -s "$work/new.out" "$work/old.out" || { echo "catalog --format $format: the output differs from $old_commit's" >&2; exit 1; }
done
rm -f "$work/new.out" "$work/old.out"

echo
echo "Speed, median of $runs alternating runs ($(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg) before):"
side_by_side read_all new_csv old_csv new_text old_text new_json old_json
row "find | xargs cat" "${seconds[read_all]} s"
for format in csv text json; do
  goal=0.50
  [ "$format" = json ] && goal=0.70
  new=${seconds[new_$format]}
  old=${seconds[old_$format]}
  row "catalog --format $format, $old_commit" "$old s" "($(ratio "$old" "${seconds[read_all]}")x of cat)"
  row "catalog --format $format, now" "$new s" \
    "($(ratio "$new" "$old")x of $old_commit's, goal at most ${goal}x; $(ratio "$new" "${seconds[read_all]}")x of cat)"
done

echo
echo "Peak resident memory (kB):        64 patches a library   640 patches a library"
for action in "catalog --format csv" "catalog --format json" "find --category 3 --name P00" "check"; do
  # shellcheck disable=SC2086
  one=$(peak "$list" $action --names "$names" "$work/x1")
  # shellcheck disable=SC2086
  ten=$(peak "$list" $action --names "$names" "$work/x10")
  printf '  %-30s %12s %22s\n' "$action" "$one" "$ten"
done
