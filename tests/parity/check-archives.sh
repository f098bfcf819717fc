#!/usr/bin/env bash
# Archives read the same on both systems: the Linux sonafex-list and, under
# Wine, sonafex-list.exe run the same actions in the same folder and must give
# the same standard output, standard error and exit status, byte for byte
# except the separator inside a container's path ('\' on Windows, written
# '\\' where JSON and check's messages escape it).
#   collection: one archive of each kind made by the real tools
#               (tests/parity/make-archives.sh), and the demo collection.
#   hostile:    the fuzz seeds' archives damaged in several ways, each beside
#               a good library; a run must end (no hang), must not crash, and
#               must name only the damaged archive in its messages.
#   tests/parity/check-archives.sh collection|hostile LINUX_LIST WINDOWS_LIST WINE_RUN WINE_PREFIX SOURCE WORK_DIR
set -euo pipefail
[ $# -eq 7 ] || { echo "usage: $0 collection|hostile LINUX_LIST WINDOWS_LIST WINE_RUN WINE_PREFIX SOURCE WORK_DIR" >&2; exit 2; }
mode=$1 linux=$2 windows=$3 wine_run=$4 wine_prefix=$5 source=$6 work=$7
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
if [ ! -x "$linux" ]; then
  # ctest shows this run as skipped (SKIP_REGULAR_EXPRESSION).
  echo "No Linux build to compare with: $linux is missing (cmake --workflow --preset default makes it)"
  exit 0
fi
linux=$(absolute "$linux") windows=$(absolute "$windows") wine_run=$(absolute "$wine_run")
wine_prefix=$(absolute "$wine_prefix") source=$(cd "$source" && pwd)
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
failures=0
runs=0

# Runs one action in folder with both builds and compares what they give;
# $last is where the runs' outputs went ($last.linux.out and so on).
# A run that takes past two minutes is a hang; a status past 2 is a crash.
compare() { # [--writes FILE] folder action-and-arguments...
  local writes=""
  if [ "$1" = --writes ]; then writes=$2; shift 2; fi
  local folder=$1 case
  shift
  case=$(printf '%s_' "$(basename "$folder")" "$@" | tr -c 'A-Za-z0-9_.-' '_')
  local at=$work/runs/$case
  last=$at
  mkdir -p "$work/runs"
  local linux_status=0 windows_status=0
  [ -z "$writes" ] || rm -f "$folder/$writes"
  (cd "$folder" && timeout 120 "$linux" "$@" >"$at.linux.out" 2>"$at.linux.err") || linux_status=$?
  [ -z "$writes" ] || { mv "$folder/$writes" "$at.linux.file" 2>/dev/null || true; }
  (cd "$folder" && timeout 120 "$wine_run" --prefix "$wine_prefix" "$windows" "$@" \
    >"$at.windows.out" 2>"$at.windows.err") || windows_status=$?
  [ -z "$writes" ] || { mv "$folder/$writes" "$at.windows.file" 2>/dev/null || true; }
  runs=$((runs + 1))
  local problem=""
  [ "$linux_status" -le 2 ] || problem+=" Linux ended with status $linux_status (124: a hang; past 128: a crash);"
  [ "$windows_status" -le 2 ] || problem+=" Windows ended with status $windows_status (124: a hang; a page fault is 1 or past 2);"
  [ "$linux_status" -eq "$windows_status" ] || problem+=" exit status $linux_status on Linux, $windows_status on Windows;"
  local part parts=(out err)
  [ -z "$writes" ] || parts+=(file)
  for part in "${parts[@]}"; do
    if ! cmp -s "$at.linux.$part" "$at.windows.$part" &&
      ! cmp -s "$at.linux.$part" <(sed 's|\\\\|/|g; s|\\|/|g' "$at.windows.$part"); then
      problem+=" $part differs ($at.linux.$part, $at.windows.$part);"
    fi
  done
  if [ -n "$problem" ]; then
    echo "FAIL $(basename "$folder"): $*:$problem"
    failures=$((failures + 1))
  else
    echo "same on both: $(basename "$folder"): $* (exit $linux_status, $(wc -l <"$at.linux.out") lines shown, $(wc -l <"$at.linux.err") messages)"
  fi
}

if [ "$mode" = collection ]; then
  folder=$work/archives
  bash "$source/tests/parity/make-archives.sh" "$source/examples" "$folder"
  compare "$folder" catalog --format csv .
  catalog=$last
  compare "$folder" catalog .
  compare "$folder" catalog --format json --charset atari-st .
  compare "$folder" check .
  # Twins read a record again once its library is gone by; inside an archive
  # that the walk still holds, Windows would refuse to open it a second time.
  compare "$folder" twins --format csv .
  compare --writes best.lib "$folder" build -o best.lib --category Bass .
  # Every message names the damaged .lzh (the archive, and the entry it
  # broke off in), and everything else is listed.
  if ! grep -q . "$catalog.linux.err" ||
    grep -v '^\./broken\.lzh[:/]' "$catalog.linux.err" | grep -q .; then
    echo "FAIL: the messages should all name broken.lzh"
    failures=$((failures + 1))
  fi
  for archive in banks.lzh lh7.lzh lh0.lzh more.7z disks.zip stored.zip zip64.zip plain.tar old.tar.gz bank.tgz \
    pads.tar.bz2 leads.txz; do
    grep -q "^\./$archive/" "$catalog.linux.out" ||
      { echo "FAIL: nothing listed from $archive"; failures=$((failures + 1)); }
  done
  demo=$work/demo
  mkdir -p "$demo"
  cp -r "$source/examples/collection" "$demo/"
  compare "$demo" catalog --format csv --names collection/d20sem.hru collection
  compare "$demo" twins --names collection/d20sem.hru collection
else
  # Each seed's archive (its first byte names the kind, as for the fuzz target), then damaged: cut to
  # half, cut inside its first header, 64 bytes in its middle overwritten,
  # and its first bytes overwritten; each in a folder of its own beside a good
  # library, so that every message must name it and the library still shows.
  kinds=(zip lzh 7z tar.gz tar tar.bz2 tar.xz)
  for seed in "$source"/fuzz/corpus/archive/*; do
    kind=${kinds[$(($(od -An -tu1 -N1 "$seed" | tr -d ' ') % ${#kinds[@]}))]}
    name=$(basename "$seed")
    size=$(($(stat -c %s "$seed") - 1))
    for damage in whole half header middle start; do
      folder=$work/$name-$damage
      mkdir -p "$folder"
      cp "$source/examples/d20sem.hru" "$source/examples/demo.lib" "$folder/"
      archive=$folder/bad.$kind
      tail -c +2 "$seed" >"$archive"
      case $damage in
        half) truncate -s $((size / 2)) "$archive" ;;
        header) truncate -s 20 "$archive" ;;
        middle) printf '%*s' 64 '' | tr ' ' '\377' | dd of="$archive" bs=1 seek=$((size > 64 ? size / 2 - 32 : 0)) conv=notrunc status=none ;;
        start) printf '%*s' 8 '' | tr ' ' '\125' | dd of="$archive" bs=1 seek=2 conv=notrunc status=none ;;
      esac
      compare "$folder" catalog --format csv .
      at=$last
      if grep -v "^\./bad\.$kind" "$at.linux.err" | grep -q .; then
        echo "FAIL $(basename "$folder"): a message does not name the archive"
        failures=$((failures + 1))
      fi
      grep -q '^\./demo\.lib,' "$at.linux.out" ||
        { echo "FAIL $(basename "$folder"): the good library is not listed"; failures=$((failures + 1)); }
    done
  done
fi

echo "$runs runs compared, $failures failed"
[ "$failures" -eq 0 ]
