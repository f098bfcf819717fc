#!/usr/bin/env bash
# Builds the Windows zip from the Windows build (cpack --preset windows-zip)
# and checks it: it holds exactly the files it should, the demo files are the
# repository's bytes, the read-me and the licences have CR LF line ends, and the sonafex-list.exe
# unpacked from it, run under Wine on the unpacked demo files, gives the same
# output, status and export bytes as build/bin/sonafex-list. Run it after both
# builds (cmake --workflow --preset default, then --preset windows);
# scripts/test.sh does.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
linux=$root/build/bin/sonafex-list
[ -x "$linux" ] || { echo "Build first: cmake --workflow --preset default" >&2; exit 1; }
[ -f build-windows/bin/sonafex-list.exe ] || { echo "Build first: cmake --workflow --preset windows" >&2; exit 1; }

version=$(sed -n 's/^project(Sonafex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=Sonafex-${version}-windows-x64
zip=$root/build-windows/$name.zip
rm -f "$zip"
cpack --preset windows-zip
[ -f "$zip" ] || { echo "cpack wrote no $zip" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One folder: the executables, the read-me and the demo files, nothing missing, nothing more.
demo=(d20sem.hru demo.lib demo.sem odd-names.lib $(cd examples && find collection -type f | LC_ALL=C sort))
# The licences: ours and those of the libraries linked in.
licences=(licenses/Sonafex.txt licenses/libarchive.txt licenses/zlib.txt licenses/bzip2.txt licenses/xz-utils.txt)
# Zip lists its folders too; only those of the demo collection and licenses/ are there.
folders="$(cd examples && find collection -type d | sed 's|$|/|') licenses/"
expected=$(printf "$name/%s\n" README.txt sonafex.exe sonafex-collection.exe sonafex-list.exe "${demo[@]}" \
  "${licences[@]}" $folders | LC_ALL=C sort)
listed=$(unzip -Z1 "$zip" | LC_ALL=C sort)
if [ "$listed" != "$expected" ]; then
  echo "$zip does not hold what it should (< in the zip, > expected):" >&2
  diff <(echo "$listed") <(echo "$expected") >&2 || true
  exit 1
fi

unzip -q "$zip" -d "$work/unpacked"
folder=$work/unpacked/$name
failed=0
for file in "${demo[@]}"; do
  cmp -s "$root/examples/$file" "$folder/$file" ||
    { echo "$file in the zip differs from examples/$file" >&2; failed=1; }
done

# Every line of the read-me and the licences ends in CR LF: as many CRs as
# LFs, each CR right before an LF, and the last line ended too.
for text in README.txt "${licences[@]}"; do
  lines=$(tr -cd '\n' <"$folder/$text" | wc -c)
  returns=$(tr -cd '\r' <"$folder/$text" | wc -c)
  ended=$(LC_ALL=C grep -c $'\r$' "$folder/$text" || true)
  if [ "$lines" -eq 0 ] || [ "$returns" -ne "$lines" ] || [ "$ended" -ne "$lines" ] ||
    [ "$(tail -c 2 "$folder/$text" | od -An -tx1 | tr -d ' ')" != 0d0a ]; then
    echo "$text in the zip does not end every line in CR LF ($lines LF, $returns CR)" >&2
    failed=1
  fi
done

[ "$failed" -eq 0 ] || exit 1
scripts/compare-listings.sh "the zip's sonafex-list.exe" "$folder" "$linux" -- \
  "$root/scripts/wine-run.sh" --prefix "$root/build-windows/wineprefix" "$folder/sonafex-list.exe"
echo "$zip: the files it should hold, a CR LF read-me and licences, and its sonafex-list.exe lists the demo files as the Linux build does"
