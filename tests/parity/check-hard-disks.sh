#!/usr/bin/env bash
# Hard-disk images read and written the same on both systems: a card with an
# Atari table and a card with a DOS table, each small enough to be saved as a
# new file and big enough to be changed in place under its journal. The
# catalogue of each under Wine equals the Linux one (the separator apart), and
# a new user's steps (a move between two drives, a rename) leave libraries
# that mtype reads equal to the Linux run's, drives that fsck.fat finds clean,
# no journal, and the originals where each kind of save keeps them.
#   tests/parity/check-hard-disks.sh LINUX_LIST WINDOWS_LIST WINE_RUN WINE_PREFIX WORK_DIR
set -euo pipefail
[ $# -eq 5 ] || { echo "usage: $0 LINUX_LIST WINDOWS_LIST WINE_RUN WINE_PREFIX WORK_DIR" >&2; exit 2; }
linux=$1 windows=$2 wine_run=$3 wine_prefix=$4 work=$5
if [ ! -x "$linux" ]; then
  # ctest shows this run as skipped (SKIP_REGULAR_EXPRESSION).
  echo "No Linux build to compare with: $linux is missing (cmake --workflow --preset default makes it)"
  exit 0
fi
for tool in parted mkfs.fat mcopy mmd mtype fsck.fat; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup-debian.sh installs it)"; exit 1; }
done
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
linux=$(absolute "$linux") windows=$(absolute "$windows") wine_run=$(absolute "$wine_run")
wine_prefix=$(absolute "$wine_prefix")
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
export MTOOLS_SKIP_CHECK=1
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A library of count patches, each name and its bytes drawn from seed.
library() { # seed count
  for k in $(seq 1 "$2"); do
    printf '%-10.10s' "$1 $k"
    head -c 246 /dev/zero | tr '\0' "\\$(printf '%03o' $((65 + (k % 26))))"
  done
}

# Drive C from 1 MiB to 20 MiB and D from 20 MiB to the end, as mkfs.fat -A
# makes them: BANK.LIB on C, SOUNDS/PADS.LIB on D.
make_card() { # folder label megabytes
  local folder=$1 label=$2 size=$3M
  mkdir -p "$folder"
  (
    cd "$folder"
    truncate -s "$size" card.img
    parted -s card.img mklabel "$label" mkpart primary fat16 1MiB 20MiB mkpart primary fat16 20MiB 100% \
      >/dev/null 2>&1 || true
    mkfs.fat -A --offset 2048 card.img 19456 >/dev/null 2>&1
    mkfs.fat -A --offset 40960 card.img 20480 >/dev/null 2>&1
    truncate -s "$size" card.img
    library Bank 6 >BANK.LIB
    library Pad 4 >PADS.LIB
    mcopy -i card.img@@1048576 BANK.LIB ::/BANK.LIB
    mmd -i card.img@@20971520 ::/SOUNDS
    mcopy -i card.img@@20971520 PADS.LIB ::/SOUNDS/PADS.LIB
    rm BANK.LIB PADS.LIB
  )
}

runs=0
run() { # side folder arguments...
  local side=$1 folder=$2
  shift 2
  runs=$((runs + 1))
  if [ "$side" = windows ]; then
    (cd "$folder" && timeout 300 "$wine_run" --prefix "$wine_prefix" "$windows" "$@")
  else
    (cd "$folder" && timeout 120 "$linux" "$@")
  fi
}

for label in atari msdos; do
  for megabytes in 40 80; do
    case_name=$label-${megabytes}MB
    for side in linux windows; do make_card "$work/$case_name/$side" "$label" "$megabytes"; done
    linux_folder=$work/$case_name/linux windows_folder=$work/$case_name/windows
    run linux "$linux_folder" catalog --format csv card.img >"$work/$case_name.linux.csv" 2>/dev/null || true
    run windows "$windows_folder" catalog --format csv card.img >"$work/$case_name.windows.csv" 2>/dev/null || true
    grep -q '^card.img/D/SOUNDS/PADS.LIB,' "$work/$case_name.linux.csv" ||
      fail "$case_name: the Linux catalogue does not list D/SOUNDS/PADS.LIB"
    cmp -s "$work/$case_name.linux.csv" <(sed 's|\\|/|g' "$work/$case_name.windows.csv") ||
      fail "$case_name: the catalogues differ"
    for side in linux windows; do
      folder=$work/$case_name/$side
      run "$side" "$folder" move card.img/C/BANK.LIB 1-2 card.img/D/SOUNDS/PADS.LIB --at 1 >/dev/null 2>&1 ||
        fail "$case_name: $side: the move failed"
      run "$side" "$folder" rename card.img/D/SOUNDS/PADS.LIB 3 Renamed >/dev/null 2>&1 ||
        fail "$case_name: $side: the rename failed"
      [ ! -e "$folder/card.img-journal" ] || fail "$case_name: $side: a journal is left"
      if [ "$megabytes" -gt 64 ]; then
        [ -f "$folder/card.img.bak/C/BANK.LIB" ] && [ -f "$folder/card.img.bak/D/SOUNDS/PADS.LIB" ] ||
          fail "$case_name: $side: the originals of the libraries are not kept in card.img.bak/"
      else
        [ -f "$folder/card.img.bak" ] || fail "$case_name: $side: card.img.bak is not kept"
      fi
      dd if="$folder/card.img" of="$folder/C.img" bs=1M skip=1 count=19 status=none
      dd if="$folder/card.img" of="$folder/D.img" bs=1M skip=20 count=20 status=none
      # An Atari boot sector has no label field, which fsck.fat would mend;
      # anything else it says is a fault.
      for drive in C D; do
        fsck.fat -n "$folder/$drive.img" >"$folder/$drive.fsck" 2>&1 || true
        if grep -v -e '^fsck.fat ' -e "^Label '.*' stored in boot sector is not valid" -e 'Auto-removing label' \
          -e '^Leaving filesystem unchanged' -e "^$folder/$drive.img: [0-9]* files, " -e '^$' "$folder/$drive.fsck" |
          grep -q .; then
          fail "$case_name: $side: fsck.fat finds faults on $drive: $(cat "$folder/$drive.fsck")"
        fi
      done
    done
    for inner in '1048576 ::/BANK.LIB' '20971520 ::/SOUNDS/PADS.LIB'; do
      set -- $inner
      mtype -i "$linux_folder/card.img@@$1" "$2" >"$work/$case_name.linux.lib"
      mtype -i "$windows_folder/card.img@@$1" "$2" >"$work/$case_name.windows.lib"
      cmp -s "$work/$case_name.linux.lib" "$work/$case_name.windows.lib" ||
        fail "$case_name: $2 differs between the two systems"
    done
    grep -q 'Renamed' "$work/$case_name.windows.lib" || fail "$case_name: the rename is not on D"
  done
done

echo "$runs runs, $failures failed"
[ "$failures" -eq 0 ]
