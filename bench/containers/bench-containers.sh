#!/usr/bin/env bash
# Catalogues of disk images and archives, measured:
#  - `sonafex-list catalog --format csv` over 1,000 .st images (720 KB each,
#    four libraries of 64 patches on each) takes at most half as long as
#    reading the images (cat > /dev/null): it reads the boot sector, the FAT,
#    the folders and the libraries' clusters, not the empty sectors;
#  - the same disks as .msa take at most 1.5 times as long as cat of the .st images;
#  - one .zip of 10,000 libraries of 64 patches takes at most 1.5 times as long
#    as unzip -p of it to /dev/null;
#  - the peak resident memory stays flat as the number of containers grows
#    (100 disks beside 1,000).
# All disks and archives are made by the real tools: hmsa (hatari), mtools, zip.
#
# Usage: bench/containers/bench-containers.sh [BUILD_DIR]   (default: build)
# RUNS=n times each command n times (default 5) and reports the median.
# Needs about 1 GB free in the temporary folder; everything made there is removed.
set -euo pipefail

repo="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(realpath "${1:-$repo/build}")"
list="$build/bin/sonafex-list"
make="$build/bin/sonafex-make-libraries"
runs="${RUNS:-5}"
for program in "$list" "$make"; do
  [ -x "$program" ] || { echo "no $program; build first (cmake --build --preset default)" >&2; exit 2; }
done
for tool in hmsa mcopy zip unzip /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: bash scripts/setup-debian.sh" >&2; exit 2; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/sonafex-containers-XXXXXX")"
trap 'rm -rf "$work"' EXIT
names="$repo/examples/d20sem.hru"

echo "Making 1,000 .st disks with four libraries of 64 patches each, the same as .msa, and a zip of 10,000 libraries ..."
"$make" "$work/libs" 4000 64
mapfile -t libraries < <(find "$work/libs" -type f -name '*.lib' | sort)
mkdir -p "$work/st" "$work/msa" "$work/st100"
for ((disk = 0; disk < 1000; disk++)); do
  image=$(printf 'disk%04d.st' "$disk")
  (
    cd "$work/st"
    hmsa "$image" DS >/dev/null
    mcopy -i "$image" "${libraries[@]:disk*4:4}" ::/
    hmsa "$image" >/dev/null || true  # exits 1 even when it worked; the file tells
    mv "${image%.st}.msa" "$work/msa/"
  )
  [ -s "$work/msa/${image%.st}.msa" ] || { echo "hmsa made no ${image%.st}.msa" >&2; exit 1; }
  ((disk < 100)) && cp "$work/st/$image" "$work/st100/"
done
"$make" "$work/zipped" 10000 64
(cd "$work/zipped" && find . -type f -name '*.lib' | sort | zip -q ../all.zip -@)
echo ".st: $(du -sb "$work/st" | cut -f1) bytes; .msa: $(du -sb "$work/msa" | cut -f1) bytes; zip: $(stat -c %s "$work/all.zip") bytes"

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

cat_st() { cat "$work"/st/*.st > /dev/null; }
catalog_st() { "$list" catalog --names "$names" --format csv "$work/st" > /dev/null; }
catalog_msa() { "$list" catalog --names "$names" --format csv "$work/msa" > /dev/null; }
# The yardstick of the output's own cost: the same 4,000 libraries as files of their own.
catalog_libs() { "$list" catalog --names "$names" --format csv "$work/libs" > /dev/null; }
unzip_all() { unzip -p "$work/all.zip" > /dev/null; }
catalog_zip() { "$list" catalog --names "$names" --format csv "$work/all.zip" > /dev/null; }

echo
echo "Speed (median of $runs runs, files in the page cache):"
cat_time=$(median cat_st)
st_time=$(median catalog_st)
msa_time=$(median catalog_msa)
libs_time=$(median catalog_libs)
unzip_time=$(median unzip_all)
zip_time=$(median catalog_zip)
printf '  cat of the 1,000 .st images          %6.3f s\n' "$cat_time"
printf '  catalog of the .st images            %6.3f s   (%sx of cat, goal at most 0.50x)\n' "$st_time" "$(ratio "$st_time" "$cat_time")"
printf '  catalog of the same disks as .msa    %6.3f s   (%sx of cat of the .st, goal at most 1.50x)\n' "$msa_time" "$(ratio "$msa_time" "$cat_time")"
printf '  catalog of the same libraries as files %6.3f s   (%sx of cat of the .st: the rows alone)\n' "$libs_time" "$(ratio "$libs_time" "$cat_time")"
printf '  unzip -p of the zip of 10,000        %6.3f s\n' "$unzip_time"
printf '  catalog of the zip                   %6.3f s   (%sx of unzip -p, goal at most 1.50x)\n' "$zip_time" "$(ratio "$zip_time" "$unzip_time")"

# Peak resident memory in kB of one run.
peak() {
  /usr/bin/time -o "$work/peak" -f %M "$@" > /dev/null || true
  tail -1 "$work/peak"
}
echo
echo "Peak resident memory (kB):"
printf '  catalog of 100 .st images     %8s\n' "$(peak "$list" catalog --names "$names" --format csv "$work/st100")"
printf '  catalog of 1,000 .st images   %8s\n' "$(peak "$list" catalog --names "$names" --format csv "$work/st")"
printf '  catalog of 1,000 .msa images  %8s\n' "$(peak "$list" catalog --names "$names" --format csv "$work/msa")"
printf '  catalog of the zip of 10,000  %8s\n' "$(peak "$list" catalog --names "$names" --format csv "$work/all.zip")"
printf '  twins of 1,000 .msa images    %8s\n' "$(peak "$list" twins --names "$names" "$work/msa")"
