#!/usr/bin/env bash
# Runs sonafex-collection.exe under Wine on a virtual X display over copies of
# the demo collection, arranges the gig set a little from the keyboard and
# saves docs/win32-collection-window.png. Needs the Windows
# build, Wine, Xvfb, xdotool and ImageMagick; draws the frames as
# screenshots-win32.sh does, in the same prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
program=${SONAFEX_COLLECTION_EXE:-$root/build-windows/bin/sonafex-collection.exe}
[ -f "$program" ] || { echo "Build first: cmake --workflow --preset windows" >&2; exit 1; }

if [ -z "${SONAFEX_SCREENSHOTS_DISPLAY:-}" ]; then
  exec env SONAFEX_SCREENSHOTS_DISPLAY=1 xvfb-run -a -s "-screen 0 1300x860x24" "$0" "$@"
fi

prefix=$root/build-windows/wineprefix-screenshots
wine() { "$root/scripts/wine-run.sh" --prefix "$prefix" "$@"; }
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null

# A fixed folder, so the paths shown are the same on every run.
work=${TMPDIR:-/tmp}/sonafex-collection-demo
rm -rf "$work"
mkdir -p "$work"
cp -r examples/collection "$work/"
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cd "$work"
wine "$program" collection >/dev/null 2>&1 &
pid=$!
for _ in $(seq 200); do
  id=$(xdotool search --onlyvisible --name '^Sonafex Collection - collection$' 2>/dev/null | head -1 || true)
  [ -n "$id" ] && break
  sleep 0.1
done
[ -n "${id:-}" ] || { echo "No collection window appeared" >&2; exit 1; }
sleep 2
# A bank being arranged from the keyboard alone: the gig set chosen in the
# Libraries list (Tab from the filter, past the category box and Twins only;
# four entries down, past the archive and the two libraries of the floppy),
# its first patch moved down one place with Alt+Down.
xdotool windowactivate --sync "$id" 2>/dev/null || true
for key in Tab Tab Tab Down Down Down Down Tab Down Up alt+Down; do
  xdotool key "$key"
  sleep 0.3
done
sleep 1
import -window "$id" "$root/docs/win32-collection-window.png"
echo docs/win32-collection-window.png
