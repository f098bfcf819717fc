#!/usr/bin/env bash
# Makes, in the empty folder DIR, a collection as a user gets it, with the real
# tools: one archive of each kind and compression Sonafex reads, libraries and
# floppy images inside them, archives inside archives, and a damaged .lzh.
#   tests/parity/make-archives.sh EXAMPLES DIR
set -euo pipefail
examples=$(cd "$1" && pwd)
mkdir -p "$2"
cd "$2"
work=$(mktemp -d "$PWD/.make.XXXXXX")
trap 'rm -rf "$work"' EXIT

cp "$examples/d20sem.hru" .
cp "$examples/demo.lib" "$examples/odd-names.lib" "$examples/collection/studio/basses.lib" \
  "$examples/collection/studio/pads.lib" "$examples/collection/live/leads.lib" \
  "$examples/collection/disks/floppy-7.msa" "$work/"
(
  cd "$work"
  mkdir -p BANKS/PADS
  cp basses.lib BANKS/BASSES.LIB
  cp pads.lib BANKS/PADS/PADS.LIB
  # .lzh in each method the Atari's archivers wrote: lh5 (the usual one),
  # lh6 and lh7, and lh0 (stored).
  jlha aq banks.lzh BANKS/BASSES.LIB BANKS/PADS/PADS.LIB
  jlha ao6q lh6.lzh demo.lib
  jlha ao7q lh7.lzh leads.lib
  jlha azq lh0.lzh odd-names.lib
  # .7z with LZMA2 (7z's default) and with LZMA.
  7z a -bd -bso0 -m0=LZMA2 more.7z demo.lib BANKS
  7z a -bd -bso0 -m0=LZMA lzma.7z odd-names.lib
  # .zip deflated holding floppy images and an .lzh, stored, and zip64.
  cp floppy-7.msa disk-a.msa
  cp floppy-7.msa disk-b.msa
  zip -q disks.zip disk-a.msa disk-b.msa lh6.lzh
  # A name past ASCII: UTF-8 in the zip, the tar and the 7z as the tools write it.
  cp leads.lib 'Bässe.lib'
  LC_ALL=C.UTF-8 zip -q -0 stored.zip leads.lib 'Bässe.lib' 
  zip -q -fz zip64.zip pads.lib
  # tar, tar.gz and .tgz, one with a .7z inside; .tar.bz2 and .txz.
  tar cf plain.tar demo.lib
  tar czf old.tar.gz BANKS lzma.7z
  tar czf bank.tgz basses.lib 'Bässe.lib'
  tar cjf pads.tar.bz2 pads.lib BANKS/PADS
  tar cJf leads.txz leads.lib
  7z a -bd -bso0 more.7z 'Bässe.lib' 
  # A damaged .lzh: its second half gone.
  cp banks.lzh broken.lzh
  truncate -s $(($(stat -c %s banks.lzh) / 2)) broken.lzh
)
for archive in banks.lzh lh7.lzh lh0.lzh more.7z disks.zip stored.zip zip64.zip plain.tar old.tar.gz bank.tgz \
  pads.tar.bz2 leads.txz broken.lzh; do
  mv "$work/$archive" .
done
