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
set -euo pipefail

repo="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(realpath "${1:-$repo/build}")"
list="$build/bin/sonafex-list"
make="$build/bin/sonafex-make-libraries"
runs="${RUNS:-9}"
for program in "$list" "$make"; do
  [ -x "$program" ] || { echo "no $program; build first (cmake --build --preset default)" >&2; exit 2; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/sonafex-disk-write-XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$make" "$work/libs" 5 64 > /dev/null
mapfile -t libraries < <(find "$work/libs" -type f -name '*.lib' | sort)
"$list" format "$work/disk.st"
for k in 0 1 2 3; do "$list" build -o "$work/disk.st/LIB$k.LIB" --names "$repo/examples/d20sem.hru" "${libraries[$k]}" > /dev/null; done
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

# Median wall time in seconds of "$@" over $runs runs, each on freshly laid files.
median() {
  local times=() i start end
  for ((i = 0; i <= runs; i++)); do
    lay
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    ((i == 0)) || times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

copy_time=$(median copy_image)
rename_time=$(median rename_on_disk)
move_time=$(median move_onto_disk)
echo "cp IMAGE COPY && sync -f COPY (720 KB):  ${copy_time} s"
echo "rename on the disk, .bak included:       ${rename_time} s  ($(ratio "$rename_time" "$copy_time")x, goal 1.5x)"
echo "move of 64 patches onto the disk:        ${move_time} s  ($(ratio "$move_time" "$copy_time")x, goal 2x)"
