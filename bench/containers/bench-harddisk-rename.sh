#!/usr/bin/env bash
# A rename on a hard-disk image, whose cost must not grow with the image:
#  - `sonafex-list rename` of a patch of a library on drive D of a 2 GB card
#    (changed in place under its journal) takes at most 1.2 times as long as
#    the same rename on a 32 MB card (saved whole into a new file, as a floppy
#    is), and at most 3 times as long as `mcopy -o` of that library into the
#    2 GB card followed by `sync -f`, the least any tool does for the change.
# Each rename alternates between two names, so every run changes the image.
#
# Usage: bench/containers/bench-harddisk-rename.sh [BUILD_DIR]   (default: build)
# RUNS=n runs each command n times (default 9) and reports the median.
source "$(dirname "$0")/../bench-common.sh"
bench_start harddisk-rename 9 "${1:-}"
bench_tools parted mkfs.fat mcopy mmd
export MTOOLS_SKIP_CHECK=1  # a partition inside an image has no geometry to check

# card NAME SIZE_MB DRIVE_MB: drives of DRIVE_MB from 1 MiB on, as many as
# fit (GEMDOS takes no drive past 512 MB), and BANK.LIB of 128 patches in
# drive D's SOUNDS folder.
card() {
  local image=$work/$1 size=$2 drive=$3 at=1 made=()
  truncate -s "${size}M" "$image"
  while ((at + drive < size && ${#made[@]} < 4)); do
    made+=("$at")
    at=$((at + drive))
  done
  local args=() start
  for start in "${made[@]}"; do args+=(mkpart primary fat16 "${start}MiB" "$((start + drive))MiB"); done
  parted -s "$image" mklabel atari "${args[@]}" >/dev/null 2>&1
  # --offset counts logical sectors, which a drive past 32 MB has of 8,192 bytes.
  local sector=$((drive > 32 ? 8192 : 512))
  for start in "${made[@]}"; do
    mkfs.fat -A -F 16 -S "$sector" --offset $((start * 1048576 / sector)) "$image" $((drive * 1024)) >/dev/null 2>&1
  done
  truncate -s "${size}M" "$image"
  mmd -i "$image@@$((made[1] * 1048576))" ::/SOUNDS
  mcopy -i "$image@@$((made[1] * 1048576))" "$work/libs/bank.lib" ::/SOUNDS/BANK.LIB
}

mkdir -p "$work/libs"
"$make" "$work/made" 1 128
cp "$(find "$work/made" -name '*.lib' | head -1)" "$work/libs/bank.lib"
echo "Making a 2 GB card and a 32 MB one, each with a library of 128 patches on drive D ..."
card big.img 2048 511
card small.img 32 15

turn=0
rename_on() {
  turn=$((turn + 1))
  "$list" rename "$work/$1/D/SOUNDS/BANK.LIB" 1 "Take $((turn % 2))"
}
rename_big() { rename_on big.img; }
rename_small() { rename_on small.img; rm -f "$work/small.img.bak"; }
mcopy_big() { mcopy -o -i "$work/big.img@@$((512 * 1048576))" "$work/libs/bank.lib" ::/SOUNDS/BANK.LIB && sync -f "$work/big.img"; }

echo
echo "Speed, median of $runs alternating runs ($(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg) before):"
side_by_side rename_small rename_big mcopy_big
row "rename on a 32 MB card (saved whole)" "${seconds[rename_small]} s"
row "rename on a 2 GB card (in place)" "${seconds[rename_big]} s" \
  "($(ratio "${seconds[rename_big]}" "${seconds[rename_small]}")x of the 32 MB card's; goal at most 1.20x)"
row "mcopy -o and sync -f on the 2 GB card" "${seconds[mcopy_big]} s" \
  "(the rename takes $(ratio "${seconds[rename_big]}" "${seconds[mcopy_big]}")x of it; goal at most 3x)"
