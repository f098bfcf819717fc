#!/usr/bin/env bash
# Writing into disk images, measured against copying the image and syncing it
# (cp IMAGE COPY && sync -f COPY), the least any safe save of the image costs:
#  - a rename in a library on a 720 KB .st (four libraries of 64 patches on
#    it), the image's .bak made by the same run, within 1.5 times that;
#  - a move of 64 patches from a loose library onto a library of that disk
#    within 2 times that.
# Each run starts from the same files (laid again, untimed).
#
# Usage: bench/containers/bench-disk-write.sh [BUILD_DIR]   (default: build)
# RUNS=n times each command n times (default 9) and reports the median.
source "$(dirname "$0")/../bench-common.sh"
bench_start disk-write 9 "${1:-}"
bench_decimals=4
"$make" "$work/libs" 5 64 > /dev/null
mapfile -t libraries < <(find "$work/libs" -type f -name '*.lib' | sort)
"$list" format "$work/disk.st"
for k in 0 1 2 3; do "$list" build -o "$work/disk.st/LIB$k.LIB" --names "$names" "${libraries[$k]}" > /dev/null; done
rm "$work/disk.st.bak"
cp "$work/disk.st" "$work/laid.st"
cp "${libraries[4]}" "$work/laid.lib"

lay() {
  cp "$work/laid.st" "$work/disk.st"
  cp "$work/laid.lib" "$work/loose.lib"
  rm -f "$work"/*.bak "$work/copy.st"
  sync -f "$work/disk.st"
}
copy_image() { cp "$work/disk.st" "$work/copy.st" && sync -f "$work/copy.st"; }
rename_on_disk() { "$list" rename "$work/disk.st/LIB2.LIB" 17 "Renamed"; }
move_onto_disk() { "$list" move "$work/loose.lib" 1-64 "$work/disk.st/LIB1.LIB" --at 5; }

# Median wall time in seconds of "$@" over $runs runs after a warm-up, each on
# freshly laid files.
laid_median() {
  local i
  lay
  "$@" >/dev/null
  for ((i = 0; i < runs; i++)); do
    lay
    one_run "$@"
  done | median_of
}

copy_time=$(laid_median copy_image)
rename_time=$(laid_median rename_on_disk)
move_time=$(laid_median move_onto_disk)
echo "cp IMAGE COPY && sync -f COPY (720 KB):  ${copy_time} s"
echo "rename on the disk, .bak included:       ${rename_time} s  ($(ratio "$rename_time" "$copy_time")x, goal 1.5x)"
echo "move of 64 patches onto the disk:        ${move_time} s  ($(ratio "$move_time" "$copy_time")x, goal 2x)"
