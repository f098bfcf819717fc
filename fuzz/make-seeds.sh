#!/usr/bin/env bash
# Writes the seed inputs under fuzz/corpus/ (checked in; rerun after a change
# here). Every seed is made from scratch by the lines below.
set -euo pipefail
cd "$(dirname "$0")"
rm -rf corpus
mkdir -p corpus/names corpus/library corpus/semantic corpus/edit corpus/fat12 corpus/harddisk corpus/msa corpus/archive

# A library record: 10-byte name, 238 bytes of patch data, eight numbers.
record() { # name fill-byte n1..n8
  local name=$1 fill=$2; shift 2
  printf '%-10.10s' "$name"
  head -c 238 /dev/zero | tr '\0' "\\$fill"
  printf "$(printf '\\%03o' "$@")"
}

# Name lists: CR LF lines, LF lines, a lone CR, Ctrl-Z inside and at the start
# of a line, an empty line, a full list of 300 names, and one pushed across
# the reader's block edge (first byte with the top bit set).
printf 'Bass\r\nStrings\r\nBrass\r\n' >corpus/names/three-crlf
printf 'A\nB' >corpus/names/no-final-line-end
printf 'A\rB\r\n\r\n' >corpus/names/lone-cr
printf 'A\032B\nC\n\032D\n' >corpus/names/ctrl-z
for i in $(seq 1 300); do printf 'Name %d\r\n' "$i"; done >corpus/names/three-hundred
printf '\205one\r\ntwo\r\n' >corpus/names/block-edge

# Libraries: the first byte is the number of names (each is made by the target).
{ printf '\003'; record 'Fat Bass' 132 3 0 0 0 0 0 0 2; } >corpus/library/one-record
{ printf '\377'; record 'Pad' 0 1 2 3 4 5 6 7 255; record '' 0 0 0 0 0 0 0 0 0; printf 'tail'; } >corpus/library/two-and-a-tail
{ printf '\002'; record 'Keys' 1 1 2 0 0 0 0 0 0; record 'Lead' 1 0 0 3 0 0 0 0 0; } >corpus/library/past-the-list

# Semantic files: a whole table, a short file, and a longer one.
for i in $(seq 1 255); do printf '%-16.16s\000' "Sem $i"; printf "$(printf '\\%03o' $((i % 256)))"; done >corpus/semantic/full-table
head -c 40 corpus/semantic/full-table >corpus/semantic/short
{ cat corpus/semantic/full-table; printf 'extra bytes'; } >corpus/semantic/longer

# Edits: record 2 (counted from 1) of two and a tail, slot 3, then new bytes.
{ printf '\001\003New Name  '; record 'Seed Patch' 90 1 2 0 0 0 0 0 0; record 'Other' 91 0 0 0 0 0 0 0 0; printf 'tail'; } >corpus/edit/two-records-and-a-tail

# On a disk: record 2 of two, slot 3, new bytes, a split after two records
# (the rest is the other file), then patch 2 kept and 185 bytes of the other
# file taken in; an .st, and the same on an .msa.
for kind in '\012' '\013'; do
  {
    printf "\001\103${kind}New Name  \010\021"
    record 'Disk One' 90 1 2 0 0 0 0 0 0
    record 'Disk Two' 91 0 0 0 0 0 0 0 0
    for k in 1 2 3 4 5; do printf 'the other file on the disk, kept byte for byte %d. ' "$k"; done
  } >corpus/edit/edit-on-a-disk-$([ "$kind" = '\012' ] && echo st || echo msa)
done

# Arranging: four steps (a move of two patches reversed into the second
# library, a copy back, a delete, an undo), then a split after 1024 bytes: four
# records in one library, two and a tail in the other.
{
  printf '\003'
  for step in '\200\002\001\003\001' '\000\001\000\000\000' '\002\000\000\000\000' '\004\000\000\000\000'; do
    printf "$step"
  done
  printf '\020'
  for name in One Two Three Four Five Six; do record "$name" 7$(( ${#name} % 8 )) 1 0 0 0 0 0 0 0; done
  printf 'tail'
} >corpus/edit/arrange-two-libraries

# Disk images and archives, made by the real tools as the tests make them
# (hatari's hmsa, mtools, zip, 7z, jlha, tar): a 16 KB FAT12 disk with a
# library in the root and one in a folder, that disk as .msa, and archives of
# both. The archive target takes its name from the first byte: 0 .zip, 1 .lzh,
# 2 .7z, 3 .tar.gz, 4 .tar, 5 .tar.bz2, 6 .tar.xz.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{ record 'Disk Bass' 66 1 0 0 0 0 0 0 0; record 'Disk Pad' 67 2 0 0 0 0 0 0 0; printf 'tail'; } >"$work/a.lib"
record 'Sub Keys' 68 3 0 0 0 0 0 0 0 >"$work/b.lib"
(
  cd "$work"
  mformat -C -i tiny.st -T 32 -h 1 -s 16 -c 1 -r 1 -L 1 ::
  mmd -i tiny.st ::/SOUNDS
  mcopy -i tiny.st a.lib ::/BANK.LIB
  mcopy -i tiny.st b.lib ::/SOUNDS/KEYS.LIB
  hmsa tiny.st >/dev/null || true  # exits 1 even when it worked; the file tells
  test -s tiny.msa
  zip -q tiny.zip tiny.msa a.lib
  jlha aq tiny.lzh tiny.msa b.lib >/dev/null
  7z a -bd -bso0 tiny.7z tiny.msa a.lib >/dev/null
  tar czf tiny.tar.gz tiny.msa b.lib
  tar cjf tiny.tar.bz2 tiny.msa b.lib
  tar cJf tiny.tar.xz tiny.msa b.lib
)
cp "$work/tiny.st" corpus/fat12/two-libraries
cp "$work/tiny.msa" corpus/msa/two-libraries
{ printf '\000'; cat "$work/tiny.zip"; } >corpus/archive/zip-of-msa
{ printf '\001'; cat "$work/tiny.lzh"; } >corpus/archive/lzh-of-msa
{ printf '\002'; cat "$work/tiny.7z"; } >corpus/archive/7z-of-msa
{ printf '\003'; cat "$work/tiny.tar.gz"; } >corpus/archive/tar-gz-of-msa
{ printf '\005'; cat "$work/tiny.tar.bz2"; } >corpus/archive/tar-bz2-of-msa
{ printf '\006'; cat "$work/tiny.tar.xz"; } >corpus/archive/tar-xz-of-msa

# Hostile archives: names that lead out of the archive, one name twice, names
# past ASCII, a zip written to a pipe (sizes after the data), entries out of
# order in a tar, and zeros under an archive's name.
python3 - "$work" <<'PYTHON'
import io, os, sys, tarfile, warnings, zipfile
warnings.simplefilter('ignore')
work = sys.argv[1]
a = open(os.path.join(work, 'a.lib'), 'rb').read()
b = open(os.path.join(work, 'b.lib'), 'rb').read()
names = [('../X.LIB', a), ('/ABS.LIB', b), ('X.LIB', b), ('D.LIB', a), ('caf\u00e9.lib', b), ('D.LIB', b)]
with zipfile.ZipFile(os.path.join(work, 'names.zip'), 'w', zipfile.ZIP_DEFLATED) as z:
    for name, data in names:
        z.writestr(name, data)
piped = io.BytesIO()
class Pipe(io.RawIOBase):
    def writable(self): return True
    def write(self, data): piped.write(data); return len(data)
with zipfile.ZipFile(Pipe(), 'w') as z:
    for name, data in [('Z.LIB', a), ('A.LIB', b)]:
        z.writestr(name, data)
open(os.path.join(work, 'piped.zip'), 'wb').write(piped.getvalue())
with tarfile.open(os.path.join(work, 'names.tar'), 'w', format=tarfile.PAX_FORMAT) as t:
    for name, data in [('../X.LIB', b), ('X.LIB', b), ('D.LIB', b), ('caf\u00e9.lib', b), ('D.LIB', b)]:
        info = tarfile.TarInfo(name)
        info.size = len(data)
        t.addfile(info, io.BytesIO(data))
    end = t.offset
# Within the fuzzer's length: the entries and the two zero blocks that end a
# tar, without the padding to a whole 10 KB record.
with open(os.path.join(work, 'names.tar'), 'r+b') as tar:
    tar.truncate(end + 1024)
PYTHON
{ printf '\000'; cat "$work/names.zip"; } >corpus/archive/zip-of-hostile-names
{ printf '\000'; cat "$work/piped.zip"; } >corpus/archive/zip-written-to-a-pipe
{ printf '\004'; cat "$work/names.tar"; } >corpus/archive/tar-of-hostile-names
{ printf '\000'; head -c 4096 /dev/zero; } >corpus/archive/zeros-named-zip
{ printf '\003'; head -c 4096 /dev/zero; } >corpus/archive/zeros-named-tar-gz
printf '\000PK\005\006' >corpus/archive/zip-shorter-than-its-end-record

# Hard disks, by parted, mkfs.fat and mtools: a FAT12 drive of 128 KB at
# sector 64 and a FAT16 one formatted for 8 MB at sector 320, on an Atari root
# sector and on a DOS table; the image cut after the FAT16 drive's first files
# keeps the seeds small (the reader takes a partition that runs past the end).
hard_disk() { # label seed
  local disk=$work/$1.img on12=$work/$1.img@@32768 on16=$work/$1.img@@163840
  truncate -s 9M "$disk"
  parted -s -a none "$disk" unit s mklabel "$1" mkpart primary fat16 64 319 mkpart primary fat16 320 16703 >/dev/null 2>&1
  mkfs.fat -A --offset 64 "$disk" 128 >/dev/null 2>&1
  mkfs.fat -A --offset 320 "$disk" 8192 >/dev/null 2>&1
  { record 'Hard One' 90 1 2 0 0 0 0 0 0; record 'Hard Two' 91 3 0 0 0 0 0 0 0; } >"$work/hd.lib"
  MTOOLS_SKIP_CHECK=1 mcopy -i "$on12" "$work/hd.lib" ::/BANK.LIB
  MTOOLS_SKIP_CHECK=1 mmd -i "$on16" ::/SOUNDS
  MTOOLS_SKIP_CHECK=1 mcopy -i "$on16" "$work/hd.lib" ::/SOUNDS/PADS.LIB
  MTOOLS_SKIP_CHECK=1 mcopy -i "$on16" "$work/b.lib" ::/KEYS.LIB
  head -c 240000 "$disk" >"corpus/harddisk/$2"
}
hard_disk atari atari-root-sector
hard_disk msdos dos-table
