#!/usr/bin/env bash
# Runs sonafex on a virtual X display, walks the library road, the semantic
# road and a failure on copies of the demo files, and saves a picture of each
# window to docs/. Needs Xvfb, xdotool and ImageMagick (scripts/setup-debian.sh).
# The bare X server has no window manager, so the pictures show the windows'
# client areas without frames.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
program=${SONAFEX:-$root/build/bin/sonafex}
[ -x "$program" ] || { echo "Build first: cmake --preset default && cmake --build --preset default" >&2; exit 1; }

if [ -z "${SONAFEX_SCREENSHOTS_DISPLAY:-}" ]; then
  # Re-run this script inside a fresh virtual display of a known size.
  exec env SONAFEX_SCREENSHOTS_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

# A fixed folder, so the path the views show is the same on every run.
work=${TMPDIR:-/tmp}/sonafex-demo
rm -rf "$work"
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to 10 s for a visible window whose title is exactly $1 (xdotool
# itself ignores case); prints its id.
window() {
  local id
  for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
      [ "$(xdotool getwindowname "$id")" = "$1" ] && { echo "$id"; return; }
    done
    sleep 0.1
  done
  echo "No window \"$1\" appeared" >&2
  exit 1
}

# Clicks at a point of a window's client area.
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.3; }

shoot() { sleep 0.5; import -window "$1" "$root/docs/$2"; echo "docs/$2"; }

start() {
  (cd "$1" && exec "$program") &
  pid=$!
}

stop() { kill "$pid"; wait "$pid" 2>/dev/null || true; pid=; }

# Types a file name into the open file dialog and presses Enter; saves a
# picture of the dialog first when $3 names one.
answer() {
  local dialog
  dialog=$(window "$1")
  [ -z "${3:-}" ] || shoot "$dialog" "$3"
  xdotool windowfocus --sync "$dialog"
  xdotool type --delay 20 "$2"
  xdotool key Return
}

mkdir -p "$root/docs" "$work/library" "$work/semantic" "$work/empty"
cp examples/d20sem.hru examples/demo.lib examples/odd-names.lib examples/demo.sem "$work/library/"
cp examples/d20sem.hru examples/demo.sem "$work/semantic/"

# The library road.
start "$work/library"
main=$(window Sonafex)
shoot "$main" start-window.png
click "$main" 324 260                     # the title card button
chooser=$(window Sonafex)
shoot "$chooser" chooser.png
click "$chooser" 104 56                   # Access LIBRARIAN
answer "Choose library file" demo.lib library-dialog.png
view=$(window "Sonafex - Library view")
click "$view" 132 20                      # Show library
click "$view" 376 20                      # Semantic list
shoot "$view" library-view.png
stop

# A library whose names hold control bytes, DEL and unassigned bytes: each
# shows as a symbol of its own.
start "$work/library"
click "$(window Sonafex)" 324 260
click "$(window Sonafex)" 104 56
answer "Choose library file" odd-names.lib
view=$(window "Sonafex - Library view")
click "$view" 132 20                      # Show library
shoot "$view" library-odd-names.png
stop

# The semantic road.
start "$work/semantic"
click "$(window Sonafex)" 324 260
click "$(window Sonafex)" 296 56          # Semantic
answer "Choose semantic file" demo.sem semantic-dialog.png
view=$(window "Sonafex - semantic view")
click "$view" 148 48                      # Read semantics !
shoot "$view" semantic-view.png
stop

# A failure: no "d20sem.hru" where the program starts.
start "$work/empty"
click "$(window Sonafex)" 324 260
shoot "$(window sonafex)" error-box.png
stop

# The collection window on the demo collection: the gig set chosen in the
# Libraries list, its third patch moved up a place (bold until saved).
collection=${SONAFEX_COLLECTION:-$root/build/bin/sonafex-collection}
if [ -x "$collection" ]; then
  cp -r examples/collection "$work/collection"
  (cd "$work" && exec "$collection" collection) &
  pid=$!
  window_id=$(window "Sonafex Collection - collection")
  sleep 1
  xdotool windowfocus --sync "$window_id"
  xdotool windowsize --sync "$window_id" 1280 720
  xdotool key alt+l Down Down Down Down   # Libraries: live/gig-set.lib, after the archive and the floppy
  sleep 0.3
  xdotool key Tab Tab Tab Tab             # filter, category, twins only, the table
  xdotool key Down Down Down alt+Up       # its third patch, one place up
  sleep 0.5
  shoot "$window_id" collection-window.png
  stop
fi

# The Windows program's windows under Wine, when the Windows build is there.
if [ -f "$root/build-windows/bin/sonafex.exe" ]; then
  bash "$root/scripts/screenshots-win32.sh"
fi
