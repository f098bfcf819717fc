#!/usr/bin/env bash
# Lists a 1 GB library (4,194,304 records) with sonafex-list and reports the
# peak resident memory and the wall time. The listing is meant to stay under
# 16 MB however large the library is: it holds one record and one line at a time.
#
# Usage: scripts/measure-memory.sh [SONAFEX_LIST]   (default: build/bin/sonafex-list)
# RECORDS=n in the environment lists n records instead.
# Needs about 1.5 GB free in the temporary folder; everything made there is removed.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
list="$(realpath "${1:-$repo/build/bin/sonafex-list}")"
records="${RECORDS:-4194304}"
goal_kb=$((16 * 1024))

[ -x "$list" ] || { echo "no sonafex-list at $list; build it first" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing: apt-get install time" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/sonafex-memory-XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$repo/examples/d20sem.hru" .

# Sixteen different records (4 KiB), each a blank-padded name, patch bytes and
# eight semantic numbers that between them reach 0 and 255.
record() {
  local index=$1 name patch numbers="" k
  name="$(printf 'Mem%-7d' "$index")"
  patch="$(printf '%*s' 238 '' | tr ' ' "\\$(printf '%03o' $((index * 7 + 33)))")"
  for k in 0 1 2 3 4 5 6 7; do
    numbers+="\\$(printf '%03o' $(((index * 37 + k * 31) % 256)))"
  done
  printf '%s%s' "$name" "$patch"
  printf "$numbers"
}
for index in $(seq 0 15); do record "$index"; done > block.lib
[ "$(stat -c %s block.lib)" -eq 4096 ] || { echo "block.lib is not 4096 bytes" >&2; exit 1; }

# Doubling the block, then cutting to the wanted size, is far quicker than
# writing the records one by one from a shell.
bytes=$((records * 256))
cp block.lib big.lib
while [ "$(stat -c %s big.lib)" -lt "$bytes" ]; do
  cat big.lib big.lib > twice.lib
  mv twice.lib big.lib
done
truncate -s "$bytes" big.lib
rm block.lib

echo "Listing $records records ($bytes bytes) with $list"
status=0
/usr/bin/time -v -o time.txt "$list" library big.lib > /dev/null || status=$?
peak_kb="$(awk -F': ' '/Maximum resident set size/ {print $2}' time.txt)"
wall="$(awk -F': ' '/Elapsed \(wall clock\) time/ {print $2}' time.txt)"
user="$(awk -F': ' '/User time/ {print $2}' time.txt)"
system="$(awk -F': ' '/System time/ {print $2}' time.txt)"
lines="$(awk 'END {print NR}' RS='\r\n' spisok.lbr)"

echo "exit status:     $status"
echo "export lines:    $lines ($(stat -c %s spisok.lbr) bytes)"
echo "peak RSS:        $peak_kb kB (goal: under $goal_kb kB)"
echo "wall time:       $wall (user ${user} s, system ${system} s)"
[ "$status" -eq 0 ] || { echo "sonafex-list failed" >&2; exit 1; }
[ "$lines" -eq "$records" ] || { echo "the export has $lines lines, expected $records" >&2; exit 1; }
if [ "$peak_kb" -lt "$goal_kb" ]; then
  echo "within the goal: $(awk -v p="$peak_kb" -v g="$goal_kb" 'BEGIN {printf "%.1f%%", 100 * p / g}') of it"
else
  echo "OVER the goal" >&2
  exit 1
fi
