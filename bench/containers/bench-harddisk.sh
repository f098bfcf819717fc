#!/usr/bin/env bash
# The catalogue of a hard-disk image, measured against the same libraries as
# loose files:
#  - `sonafex-list catalog --format csv` of a 2 GB card (sparse; an Atari root
#    sector by parted, four drives of 511 MB formatted by mkfs.fat -A with
#    FAT16 with 8,192-byte logical sectors) holding 10,000 libraries of 16 patches, 2,500
#    a drive in 25 folders, takes at most 1.2 times as long as the catalogue of
#    the same libraries loose in a folder;
#  - its peak resident memory stays flat: no more than the loose catalogue's,
#    and the same for a card holding a tenth of the libraries.
# Every byte of the card is made by parted, mkfs.fat and mtools.
#
# Usage: bench/containers/bench-harddisk.sh [BUILD_DIR]   (default: build)
# RUNS=n runs each command n times (default 9) and reports the median;
# LIBRARIES=n puts n libraries on the card instead of 10,000 (a quick run).
# Needs about 100 MB free in the temporary folder; everything made there is removed.
source "$(dirname "$0")/../bench-common.sh"
bench_start harddisk 9 "${1:-}"
bench_tools parted mkfs.fat mcopy mmd
libraries=${LIBRARIES:-10000}
((libraries % 40 == 0)) || { echo "LIBRARIES must be a multiple of 40" >&2; exit 2; }
export MTOOLS_SKIP_CHECK=1  # a partition inside an image has no geometry to check

# card NAME COUNT: a 2 GB card whose four drives hold the first COUNT
# libraries of $work/libs, a quarter each, in folders of up to 100.
card() {
  local image=$work/$1 count=$2 drive first length offset
  truncate -s 2G "$image"
  parted -s "$image" mklabel atari mkpart primary fat16 1MiB 512MiB mkpart primary fat16 512MiB 1023MiB \
    mkpart primary fat16 1023MiB 1534MiB mkpart primary fat16 1534MiB 2045MiB >/dev/null 2>&1
  for ((drive = 0; drive < 4; drive++)); do
    offset=$(((1 + drive * 511) * 1024 * 1024))
    mkfs.fat -A -F 16 -S 8192 --offset $((offset / 8192)) "$image" $((511 * 1024)) >/dev/null 2>&1
    truncate -s 2G "$image"
    for ((first = 0; first < count / 4; first += 100)); do
      length=$((count / 4 - first < 100 ? count / 4 - first : 100))
      mmd -i "$image@@$offset" "::/F$first"
      mcopy -i "$image@@$offset" "${all[@]:drive * count / 4 + first:length}" "::/F$first/"
    done
  done
}

echo "Making $libraries libraries of 16 patches, and a 2 GB card holding them on four drives, and one holding a tenth ..."
"$make" "$work/libs" "$libraries" 16
mapfile -t all < <(find "$work/libs" -type f -name '*.lib' | sort)
card card.img "$libraries"
card tenth.img $((libraries / 10))

loose() { "$list" catalog --names "$names" --format csv "$work/libs"; }
card_catalogue() { "$list" catalog --names "$names" --format csv "$work/card.img"; }
rows_loose=$(loose | tail -n +2 | cut -d, -f2- | sort | md5sum)
rows_card=$(card_catalogue | tail -n +2 | cut -d, -f2- | sort | md5sum)
[ "$rows_loose" = "$rows_card" ] || { echo "the card's rows differ from the loose libraries'" >&2; exit 1; }
[ "$(card_catalogue | tail -n +2 | wc -l)" -eq $((libraries * 16)) ] || { echo "the card lacks rows" >&2; exit 1; }

echo
echo "Speed, median of $runs alternating runs ($(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg) before):"
side_by_side loose card_catalogue
row "catalog of $libraries loose libraries" "${seconds[loose]} s"
row "catalog of the same on a 2 GB card" "${seconds[card_catalogue]} s" \
  "($(ratio "${seconds[card_catalogue]}" "${seconds[loose]}")x of the loose ones; goal at most 1.20x)"

echo
echo "Peak resident memory (kB):"
row "catalog of the loose libraries" "$(peak "$list" catalog --names "$names" --format csv "$work/libs")"
row "catalog of the card" "$(peak "$list" catalog --names "$names" --format csv "$work/card.img")"
row "catalog of the card holding a tenth" "$(peak "$list" catalog --names "$names" --format csv "$work/tenth.img")"
