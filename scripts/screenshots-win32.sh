#!/usr/bin/env bash
# Runs sonafex.exe under Wine on a virtual X display, walks the library road,
# the semantic road and a failure on copies of the demo files, and saves a
# picture of each window to docs/win32-*.png. Called by screenshots.sh when
# the Windows build is there (cmake --workflow --preset windows); needs Wine,
# Xvfb, xdotool and ImageMagick. With no window manager on the virtual
# display, Wine is told to draw the window frames itself, in a Wine prefix
# of this script's own, so the pictures show the captions.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
program=${SONAFEX_EXE:-$root/build-windows/bin/sonafex.exe}
[ -f "$program" ] || { echo "Build first: cmake --workflow --preset windows" >&2; exit 1; }

if [ -z "${SONAFEX_SCREENSHOTS_DISPLAY:-}" ]; then
  exec env SONAFEX_SCREENSHOTS_DISPLAY=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

prefix=$root/build-windows/wineprefix-screenshots
wine() { "$root/scripts/wine-run.sh" --prefix "$prefix" "$@"; }
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null

# A fixed folder, so the path the views show is the same on every run.
work=${TMPDIR:-/tmp}/sonafex-win32-demo
rm -rf "$work"
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to 20 s for a visible window whose title is exactly $1, other than
# the window $2 (the start window and the chooser share their caption);
# prints its id.
window() {
  local id
  for _ in $(seq 200); do
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
      [ "$id" != "${2:-}" ] && [ "$(xdotool getwindowname "$id")" = "$1" ] && { echo "$id"; return; }
    done
    sleep 0.1
  done
  echo "No window \"$1\" appeared" >&2
  exit 1
}

# Wine's frame: 4 pixels of border, and the caption below the top border.
frameLeft=4
frameTop=23

# Clicks at a point of a window's client area.
click() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + frameLeft + $2)) $((Y + frameTop + $3)) click 1
  sleep 0.5
}

shoot() { sleep 0.7; import -window "$1" "$root/docs/$2"; echo "docs/$2"; }

# The dialog opens in the folder the program picked a file from last, which
# Wine remembers in the prefix; forgotten, it opens in the working directory.
start() {
  wine reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\ComDlg32' /f >/dev/null 2>&1 || true
  (cd "$1" && exec "$root/scripts/wine-run.sh" --prefix "$prefix" "$program") &
  pid=$!
}

stop() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; pid=; sleep 1; }

# Types a file name into the open file dialog (its name field has the focus)
# and presses Enter; takes its picture first when given a name for it.
answer() {
  local dialog
  dialog=$(window "$1")
  sleep 1
  [ -z "${3:-}" ] || shoot "$dialog" "$3"
  xdotool type --window "$dialog" --delay 20 "$2" 2>/dev/null
  xdotool key --window "$dialog" Return 2>/dev/null
}

mkdir -p "$root/docs" "$work/library" "$work/semantic" "$work/empty" "$work/odd-names"
cp examples/d20sem.hru examples/demo.lib examples/demo.sem "$work/library/"
cp examples/d20sem.hru examples/odd-names.lib "$work/odd-names/"
cp examples/d20sem.hru examples/demo.sem "$work/semantic/"

# The library road.
start "$work/library"
main=$(window Sonafex)
shoot "$main" win32-start-window.png
click "$main" 324 260                     # the title card button
chooser=$(window Sonafex "$main")
shoot "$chooser" win32-chooser.png
click "$chooser" 104 56                   # Access LIBRARIAN
answer "Choose library file" demo.lib win32-library-dialog.png
view=$(window "Sonafex - Library view")
click "$view" 132 20                      # Show library
click "$view" 376 20                      # Semantic list
shoot "$view" win32-library-view.png
stop

# Control bytes in the names: each shows as its control picture.
start "$work/odd-names"
main=$(window Sonafex)
click "$main" 324 260
click "$(window Sonafex "$main")" 104 56
answer "Choose library file" odd-names.lib
view=$(window "Sonafex - Library view")
click "$view" 132 20
shoot "$view" win32-library-odd-names.png
stop

# The semantic road.
start "$work/semantic"
main=$(window Sonafex)
click "$main" 324 260
click "$(window Sonafex "$main")" 296 56  # Semantic
answer "Choose semantic file" demo.sem win32-semantic-dialog.png
view=$(window "Sonafex - semantic view")
click "$view" 148 48                      # Read semantics !
shoot "$view" win32-semantic-view.png
stop

# A failure: no "d20sem.hru" where the program starts.
start "$work/empty"
click "$(window Sonafex)" 324 260
shoot "$(window sonafex)" win32-error-box.png
stop
