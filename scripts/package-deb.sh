#!/usr/bin/env bash
# Builds the Debian package from the default build (cpack --preset deb) and
# checks it without installing it: lintian finds no error, the desktop entries
# and the software centre's metadata validate, the package holds what it
# should, its file types make the disk images open in Sonafex Collection and
# leave libraries (*.lib) alone, and the sonafex-list unpacked
# from it lists the demo files with the same output, status and export bytes
# as build/bin/sonafex-list. Run it after the default build
# (cmake --workflow --preset default); scripts/test.sh does.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
built=$root/build/bin/sonafex-list
[ -x "$built" ] || { echo "Build first: cmake --workflow --preset default" >&2; exit 1; }

version=$(sed -n 's/^project(Sonafex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=$root/build/sonafex_${version}-1_amd64.deb
rm -f "$deb"
cpack --preset deb
[ -f "$deb" ] || { echo "cpack wrote no $deb" >&2; exit 1; }

# Warnings are shown but pass; every error fails.
status=0
report=$(lintian --fail-on error "$deb" 2>&1) || status=$?
grep -v '^running with root privileges' <<<"$report" || true
[ "$status" -eq 0 ] || { echo "lintian reports errors in $deb" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"

missing=0
for file in usr/bin/sonafex usr/bin/sonafex-list usr/bin/sonafex-collection \
            usr/share/applications/sonafex.desktop usr/share/icons/hicolor/scalable/apps/sonafex.svg \
            usr/share/applications/sonafex-collection.desktop \
            usr/share/man/man1/sonafex.1.gz usr/share/man/man1/sonafex-list.1.gz \
            usr/share/man/man1/sonafex-collection.1.gz \
            usr/share/doc/sonafex/copyright usr/share/doc/sonafex/changelog.Debian.gz \
            usr/share/bash-completion/completions/sonafex-list \
            usr/share/mime/packages/sonafex.xml usr/share/metainfo/org.example.sonafex.metainfo.xml; do
  [ -f "$work/root/$file" ] || { echo "missing from the package: /$file" >&2; missing=1; }
done
[ "$missing" -eq 0 ] || exit 1
share=$work/root/usr/share
desktop-file-validate "$share/applications/sonafex.desktop" "$share/applications/sonafex-collection.desktop"
appstreamcli validate --no-net "$share/metainfo/org.example.sonafex.metainfo.xml"

# The file types as the desktop sees them once installed: the MIME database
# and the desktop entries' cache built from the package's files alone, as
# dpkg's triggers build them from /usr/share. update-mime-database's note that
# the folder is not searched is true and not a fault.
update-mime-database "$share/mime" 2>/dev/null
update-desktop-database "$share/applications"
failed=0
globs=$(grep -v '^#' "$share/mime/globs")
expected_globs=$'application/vnd.msa-disk-image:*.msa\napplication/x-sonafex-semantic:*.sem\napplication/x-st-disk-image:*.st'
if [ "$(LC_ALL=C sort <<<"$globs")" != "$expected_globs" ]; then
  # No type of ours may claim *.lib, a linker's libraries too.
  echo "The package's file types are not the disk images' and the semantic file's alone:" >&2
  echo "$globs" >&2
  failed=1
fi
for type in application/x-st-disk-image application/vnd.msa-disk-image; do
  grep -qx "$type=sonafex-collection.desktop;" "$share/applications/mimeinfo.cache" ||
    { echo "The desktop's cache offers no sonafex-collection.desktop for $type" >&2; failed=1; }
done
# What a file manager decides, through GLib's reading of that database: an
# .msa is known by its first two bytes even under another name, and a library
# is left to the desktop's own types.
"$built" format "$work/blank.msa" >/dev/null
"$built" format "$work/blank.st" >/dev/null
cp "$work/blank.msa" "$work/blank-msa-unnamed"
cp examples/demo.lib "$work/demo.lib"
for check in blank.msa=application/vnd.msa-disk-image blank-msa-unnamed=application/vnd.msa-disk-image \
             blank.st=application/x-st-disk-image; do
  file=${check%%=*} type=${check#*=}
  found=$(XDG_DATA_DIRS=$share XDG_DATA_HOME=$work/no-home gio info -a standard::content-type "$work/$file" |
          sed -n 's/^ *standard::content-type: //p')
  [ "$found" = "$type" ] || { echo "$file is taken for ${found:-nothing}, not $type" >&2; failed=1; }
done
found=$(XDG_DATA_DIRS=$share XDG_DATA_HOME=$work/no-home gio info -a standard::content-type "$work/demo.lib" |
        sed -n 's/^ *standard::content-type: //p')
case $found in
  application/x-st-disk-image | application/vnd.msa-disk-image | application/x-sonafex-semantic | '')
    echo "demo.lib is taken for ${found:-nothing}" >&2; failed=1 ;;
esac
[ "$failed" -eq 0 ] || exit 1

scripts/compare-listings.sh "the packaged sonafex-list" examples "$built" -- "$work/root/usr/bin/sonafex-list"
echo "$deb: lintian clean of errors, contents complete, the disk images' types offer Sonafex Collection," \
     "sonafex-list lists the demo files as the build does"
