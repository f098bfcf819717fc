#!/usr/bin/env bash
# Disk images written the same on both systems: a new user's steps (format a
# disk, build a library onto it, move a patch, rename one), on an .st and on
# an .msa, run by sonafex-list.exe under Wine, then judged here by the tools
# users trust (mdir, mtype, fsck.fat, hmsa) and compared byte for byte with
# what the Linux sonafex-list makes of the same steps.
#
# Two things in an image are not the program's to choose: the serial number
# a format draws at random and the clock's time in a folder entry. The Linux
# runs therefore start from the blank disks Windows formatted (the Linux
# format is compared with them apart from the serial), and their last step,
# which stamps the library's entry last, runs under faketime at the instant
# the Windows run stamped; so every byte of every image must match.
#   tests/parity/check-disk-writes.sh LINUX_LIST WINDOWS_LIST WINE_RUN WINE_PREFIX SOURCE WORK_DIR
set -euo pipefail
[ $# -eq 6 ] || { echo "usage: $0 LINUX_LIST WINDOWS_LIST WINE_RUN WINE_PREFIX SOURCE WORK_DIR" >&2; exit 2; }
linux=$1 windows=$2 wine_run=$3 wine_prefix=$4 source=$5 work=$6
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
if [ ! -x "$linux" ]; then
  # ctest shows this run as skipped (SKIP_REGULAR_EXPRESSION).
  echo "No Linux build to compare with: $linux is missing (cmake --workflow --preset default makes it)"
  exit 0
fi
for tool in mdir mtype fsck.fat hmsa faketime; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup-debian.sh installs it)"; exit 1; }
done
linux=$(absolute "$linux") windows=$(absolute "$windows") wine_run=$(absolute "$wine_run")
wine_prefix=$(absolute "$wine_prefix") source=$(cd "$source" && pwd)
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A folder of loose libraries, as a new user has one, for each run of the
# steps: the library the steps make loose (what mtype must give back), on an
# .st and on an .msa. Each in a folder of its own, since build reads every
# library in its folder, those on the disks there included.
for side in windows linux; do
  for folder in lib st msa format; do
    mkdir -p "$work/$side/$folder"
    cp -r "$source/examples/collection/"{archive,live,studio,d20sem.hru} "$work/$side/$folder/"
  done
done

# Runs one step in a side's folder; its output goes to $work/log/SIDE.STEP.out
# and .err. A step that fails stops the run: nothing after it could be compared.
steps=0
run() { # side/folder [faketime-instant] -- sonafex-list arguments...
  local side=$1 at=""
  shift
  [ "$1" = -- ] || { at=$1; shift; }
  shift
  local log status=0
  log=$work/log/$(printf '%s_' "$side" "$@" | tr -c 'A-Za-z0-9_.-' '_')
  mkdir -p "$work/log"
  if [[ $side == windows/* ]]; then
    steps=$((steps + 1))
    (cd "$work/$side" && timeout 120 "$wine_run" --prefix "$wine_prefix" "$windows" "$@" >"$log.out" 2>"$log.err") ||
      status=$?
  elif [ -n "$at" ]; then
    (cd "$work/$side" && timeout 120 faketime "$at" "$linux" "$@" >"$log.out" 2>"$log.err") || status=$?
  else
    (cd "$work/$side" && timeout 120 "$linux" "$@" >"$log.out" 2>"$log.err") || status=$?
  fi
  if [ "$status" -ne 0 ]; then
    echo "FAIL: $side: sonafex-list $* ended with status $status:"
    cat "$log.err"
    exit 1
  fi
}

u8() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; }
u16() { echo $(($(u8 "$1" "$2") | $(u8 "$1" $(($2 + 1))) << 8)); }
# The offset of the root folder's first entry (a blank disk's first file).
first_entry() { echo $(($(u16 "$1" 14) * $(u16 "$1" 11) + $(u8 "$1" 16) * $(u16 "$1" 22) * $(u16 "$1" 11))); }
# An entry's time and date (local time, two-second steps) as date(1) reads it.
stamp_of() { # image entry-offset
  local time date
  time=$(u16 "$1" $(($2 + 22))) date=$(u16 "$1" $(($2 + 24)))
  printf '%04d-%02d-%02d %02d:%02d:%02d\n' $(((date >> 9) + 1980)) $(((date >> 5) & 15)) $((date & 31)) \
    $((time >> 11)) $(((time >> 5) & 63)) $(((time & 31) * 2))
}
# A copy of an image without what differs by chance: the serial number
# (bytes 8 to 10) and the first root entry's time and date.
steady() { # image copy
  cp "$1" "$2"
  local entry
  entry=$(first_entry "$1")
  printf '\0\0\0' | dd of="$2" bs=1 seek=8 conv=notrunc status=none
  printf '\0\0\0\0' | dd of="$2" bs=1 seek=$((entry + 22)) conv=notrunc status=none
}
# hmsa's .st of an .msa, made as FOLDER/disk.st (hmsa exits 1 even when it
# converted the image, so the .st it leaves is what counts).
decode() { # msa folder
  mkdir -p "$2"
  cp "$1" "$2/disk.msa"
  (cd "$2" && hmsa disk.msa >/dev/null 2>&1; test -s disk.st) || { fail "hmsa cannot decode $1"; exit 1; }
}
same() { # what file file
  cmp -s "$2" "$3" || fail "$1: $2 and $3 differ"
}

# The steps of a new user. The rename stamps the library's entry last.
library_steps() { # side/folder library [faketime-instant for the rename]
  run "$1" -- build -o "$2" --category Bass .
  run "$1" -- move "$2" 3 "$2" --at 1
  run "$1" ${3:+"$3"} -- rename "$2" 1 Opener
}

# ---- Windows
library_steps windows/lib gig.lib
for kind in st msa; do
  run windows/$kind -- format gig.$kind
  cp "$work/windows/$kind/gig.$kind" "$work/blank.$kind"
  before=$(date +%s)
  library_steps windows/$kind gig.$kind/GIG.LIB
  after=$(date +%s)
  disk=$work/windows/st/gig.st
  if [ "$kind" = msa ]; then
    decode "$work/windows/msa/gig.msa" "$work/decoded"
    disk=$work/decoded/disk.st
  fi
  stamp=$(stamp_of "$disk" "$(first_entry "$disk")")
  # Windows takes the local time from its own time zone setting; Wine from the
  # host's, as the Linux build does.
  stamped=$(date -d "$stamp" +%s) || stamped=0
  if [ "$stamped" -lt $((before / 2 * 2)) ] || [ "$stamped" -gt "$after" ]; then
    fail "gig.$kind: GIG.LIB is stamped $stamp, not the local time of the rename ($(date -d "@$before" '+%F %T') to $(date -d "@$after" '+%F %T'))"
  fi
  eval "stamp_$kind=\$stamp"
done

# ---- the tools' verdict on what Windows wrote
disk=$work/windows/st/gig.st
size=$(stat -c %s "$work/windows/lib/gig.lib")
mdir -i "$disk" :: >"$work/mdir.txt" 2>&1 || fail "mdir cannot list gig.st"
grep -Eq "^GIG +LIB +$size " "$work/mdir.txt" || fail "mdir does not list GIG.LIB at $size bytes: $(cat "$work/mdir.txt")"
mtype -i "$disk" ::GIG.LIB >"$work/mtype.lib" 2>/dev/null || fail "mtype cannot read GIG.LIB"
same "mtype of GIG.LIB against the loose library" "$work/mtype.lib" "$work/windows/lib/gig.lib"
# fsck.fat gives up on every Atari boot sector, which lacks the PC's fields at
# 0x25 to 0x3D: it judges a copy that has them (no dirty bit, the 0x29 mark, a
# serial, NO NAME, FAT12); the real boot sector is judged byte for byte
# below, against the Linux format's.
cp "$disk" "$work/fsck-copy.st"
printf '\0\051Sfx1NO NAME    FAT12   ' | dd of="$work/fsck-copy.st" bs=1 seek=$((0x25)) conv=notrunc status=none
if ! fsck.fat -n "$work/fsck-copy.st" >"$work/fsck.txt" 2>&1 || grep -q lost "$work/fsck.txt"; then
  fail "fsck.fat finds faults on gig.st: $(cat "$work/fsck.txt")"
fi
# Formatted apart, the two disks differ in their serial numbers and, written
# seconds apart, in their stamps; nothing else may differ.
steady "$disk" "$work/st.steady"
steady "$work/decoded/disk.st" "$work/msa.steady"
same "hmsa's .st of gig.msa against gig.st" "$work/st.steady" "$work/msa.steady"

# ---- Linux, the same steps, from the same blank disks
library_steps linux/lib gig.lib
for kind in st msa; do
  cp "$work/blank.$kind" "$work/linux/$kind/gig.$kind"
  eval "at=\$stamp_$kind"
  library_steps linux/$kind gig.$kind/GIG.LIB "$at"
done
for file in lib/gig.lib lib/gig.lib.bak st/gig.st st/gig.st.bak msa/gig.msa msa/gig.msa.bak; do
  same "$file by both systems" "$work/linux/$file" "$work/windows/$file"
done
# What each step said, but for the separator Windows puts in a path inside an image.
for log in "$work"/log/linux_*; do
  other=$work/log/windows_${log#"$work"/log/linux_}
  cmp -s "$log" "$other" || cmp -s "$log" <(sed 's|\\|/|g' "$other") || fail "the step's words differ: $log, $other"
done
# The Linux format: the blank disks Windows made, but for the serial number.
for kind in st msa; do
  (cd "$work/linux/format" && "$linux" format gig.$kind) || fail "the Linux format of gig.$kind failed"
done
steady "$work/linux/format/gig.st" "$work/linux-blank.steady"
steady "$work/blank.st" "$work/windows-blank.steady"
same "blank .st by both systems, but for the serial" "$work/linux-blank.steady" "$work/windows-blank.steady"
decode "$work/linux/format/gig.msa" "$work/linux-blank-msa"
decode "$work/blank.msa" "$work/windows-blank-msa"
steady "$work/linux-blank-msa/disk.st" "$work/linux-blank-msa.steady"
steady "$work/windows-blank-msa/disk.st" "$work/windows-blank-msa.steady"
same "blank .msa by both systems, but for the serial" "$work/linux-blank-msa.steady" "$work/windows-blank-msa.steady"

echo "$steps steps run by sonafex-list.exe and compared; $failures failed"
[ "$failures" -eq 0 ]
