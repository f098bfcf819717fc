#!/usr/bin/env bash
# Builds the Debian package from the default build (cpack --preset deb) and
# checks it without installing it: lintian finds no error, the desktop entry
# validates, the package holds what it should, and the sonafex-list unpacked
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
            usr/share/bash-completion/completions/sonafex-list; do
  [ -f "$work/root/$file" ] || { echo "missing from the package: /$file" >&2; missing=1; }
done
[ "$missing" -eq 0 ] || exit 1
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$work/root/usr/share/applications/sonafex.desktop" \
                        "$work/root/usr/share/applications/sonafex-collection.desktop"
fi

scripts/compare-listings.sh "the packaged sonafex-list" examples "$built" -- "$work/root/usr/bin/sonafex-list"
echo "$deb: lintian clean of errors, contents complete, sonafex-list lists the demo files as the build does"
