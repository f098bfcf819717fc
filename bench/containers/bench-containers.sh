#!/usr/bin/env bash
# Catalogues of disk images and archives, measured:
#  - `sonafex-list catalog --format csv` over 1,000 .st images (720 KB each,
#    four libraries of 64 patches on each) takes at most half as long as
#    reading the images (cat > /dev/null): it reads the boot sector, the FAT,
#    the folders and the libraries' clusters (the first 64 KB at one go), not
#    the empty sectors past them;
#  - the same disks as .msa take at most 1.5 times as long as cat of the .st images;
#  - one .zip of 10,000 libraries of 64 patches takes at most 1.5 times as long
#    as unzip -p of it to /dev/null;
#  - the peak resident memory stays flat as the number of containers grows
#    (100 disks beside 1,000).
# All disks and archives are made by the real tools: hmsa (hatari), mtools, zip.
#
# Each catalogue is also run as it was at commit 0026c6b (built from that
# commit, once, beside this build), alternating with today's, and the outputs
# compared byte for byte: today's .st and .msa catalogues take at most half
# that time.
#
# Usage: bench/containers/bench-containers.sh [BUILD_DIR]   (default: build)
# RUNS=n runs each command n times (default 9) and reports the median;
# OLD_BUILD=DIR takes the old catalogue from that build folder.
# Needs about 1 GB free in the temporary folder; everything made there is removed.
source "$(dirname "$0")/../bench-common.sh"
bench_start containers 9 "${1:-}"
bench_tools hmsa mcopy zip unzip
old_catalogue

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

cat_st() { cat "$work"/st/*.st; }
unzip_all() { unzip -p "$work/all.zip"; }
for kind in st msa libs zip; do
  input="$work/$kind"
  [ "$kind" = zip ] && input="$work/all.zip"
  eval "new_$kind() { \"\$list\" catalog --names \"\$names\" --format csv \"$input\"; }"
  eval "old_$kind() { \"\$old_list\" catalog --names \"\$names\" --format csv \"$input\"; }"
  "new_$kind" >"$work/new.out"
  "old_$kind" >"$work/old.out"
  cmp -s "$work/new.out" "$work/old.out" || { echo "catalog of $kind: the output differs from $old_commit's" >&2; exit 1; }
done
rm -f "$work/new.out" "$work/old.out"

echo
echo "Speed, median of $runs alternating runs ($(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg) before):"
side_by_side cat_st new_st old_st new_msa old_msa new_libs old_libs unzip_all new_zip old_zip
cat_time=${seconds[cat_st]}
row "cat of the 1,000 .st images" "$cat_time s"
show() {  # kind, label, goal against the old one, yardstick's name and time, goal against it
  local new=${seconds[new_$1]} old=${seconds[old_$1]}
  row "catalog of $2, $old_commit" "$old s" "($(ratio "$old" "$5")x of $4)"
  row "catalog of $2, now" "$new s" "($(ratio "$new" "$old")x of $old_commit's${3:+, goal at most $3}; $(ratio "$new" "$5")x of $4${6:+, goal at most $6})"
}
show st "the .st images" 0.50x "cat" "$cat_time" 0.50x
show msa "the same disks as .msa" 0.50x "cat of the .st" "$cat_time" 1.50x
show libs "the same libraries as files" "" "cat of the .st" "$cat_time"
row "unzip -p of the zip of 10,000" "${seconds[unzip_all]} s"
show zip "the zip" "" "unzip -p" "${seconds[unzip_all]}" 1.50x

echo
echo "Peak resident memory (kB):"
printf '  catalog of 100 .st images     %8s\n' "$(peak "$list" catalog --names "$names" --format csv "$work/st100")"
printf '  catalog of 1,000 .st images   %8s\n' "$(peak "$list" catalog --names "$names" --format csv "$work/st")"
printf '  catalog of 1,000 .msa images  %8s\n' "$(peak "$list" catalog --names "$names" --format csv "$work/msa")"
printf '  catalog of the zip of 10,000  %8s\n' "$(peak "$list" catalog --names "$names" --format csv "$work/all.zip")"
printf '  twins of 1,000 .msa images    %8s\n' "$(peak "$list" twins --names "$names" "$work/msa")"
