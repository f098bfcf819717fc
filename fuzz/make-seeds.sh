#!/usr/bin/env bash
# Writes the seed inputs under fuzz/corpus/ (checked in; rerun after a change
# here). Every seed is made from scratch by the lines below.
set -euo pipefail
cd "$(dirname "$0")"
rm -rf corpus
mkdir -p corpus/names corpus/library corpus/semantic corpus/edit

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
