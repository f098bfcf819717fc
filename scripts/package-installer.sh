#!/usr/bin/env bash
# Builds the Windows installer, build-windows/Sonafex-VERSION-setup.exe, with
# makensis from the Windows build's install rules (what the zip holds) and
# packaging/windows/installer.nsi, then checks it under Wine in a prefix of
# its own: a silent install into the user's programs folder, its files, its
# Start-menu shortcuts and its registry keys, Open with's command bringing
# up the installed collection window on the demo floppy, the installed
# sonafex-list.exe against build/bin/sonafex-list, an install over it into
# another folder, and a silent uninstall that leaves nothing of its own and
# the user's own file where it was. Run it after both builds (cmake
# --workflow --preset default, then --preset windows); scripts/test.sh does.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
linux=$root/build/bin/sonafex-list
[ -x "$linux" ] || { echo "Build first: cmake --workflow --preset default" >&2; exit 1; }
[ -f build-windows/bin/sonafex-collection.exe ] || { echo "Build first: cmake --workflow --preset windows" >&2; exit 1; }

version=$(sed -n 's/^project(Sonafex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
setup=$root/build-windows/Sonafex-${version}-setup.exe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What the zip holds, from the same install rules, stripped as CPack strips it.
stage=$work/stage
cmake --install build-windows --prefix "$stage" --strip >/dev/null
# The file list, in the installer and in the uninstaller: the uninstaller
# takes away these names only, the folders deepest first and only when empty.
files=$work/files.nsh
{
  echo '!macro SonafexInstallFiles'
  (cd "$stage" && find . -type d | LC_ALL=C sort) | while read -r folder; do
    folder=${folder#.}
    echo "  SetOutPath \"\$INSTDIR${folder//\//\\}\""
    (cd "$stage/$folder" && find . -maxdepth 1 -type f | LC_ALL=C sort) | while read -r file; do
      echo "  File \"$stage$folder/${file#./}\""
    done
  done
  echo '!macroend'
  echo '!macro SonafexRemoveFiles'
  (cd "$stage" && find . -type f | LC_ALL=C sort) | while read -r file; do
    file=${file#./}
    echo "  Delete \"\$INSTDIR\\${file//\//\\}\""
  done
  (cd "$stage" && find . -mindepth 1 -type d | LC_ALL=C sort -r) | while read -r folder; do
    folder=${folder#./}
    echo "  RMDir \"\$INSTDIR\\${folder//\//\\}\""
  done
  echo '!macroend'
} >"$files"
size=$(du -sk --apparent-size "$stage" | cut -f1)
rm -f "$setup"
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DFILES="$files" -DESTIMATED_SIZE="$size" \
  -DOUTFILE="$setup" -DSOURCE="$root" packaging/windows/installer.nsi
[ -f "$setup" ] || { echo "makensis wrote no $setup" >&2; exit 1; }

# ---- under Wine, in a fresh prefix
prefix=$work/wineprefix
# Wine's menu builder would copy the shortcuts and file types into this
# machine's own desktop menu; the prefix alone is checked.
export WINEDLLOVERRIDES=winemenubuilder.exe=d
wine() { "$root/scripts/wine-run.sh" --prefix "$prefix" "$@"; }
# The installer and the uninstaller hand work on to processes of their own
# (the uninstaller runs from a copy in the temporary folder, so that it can
# delete itself); Wine's server ends when the last of them has.
settle() { /usr/lib/wine/wineserver -w; }
wine >/dev/null
export WINEPREFIX=$prefix WINEDEBUG=-all
user=$(ls "$prefix/drive_c/users" | grep -vx Public | head -n 1)
profile=$prefix/drive_c/users/$user
installed=$profile/AppData/Local/Programs/Sonafex
menu="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Sonafex"
failed=0
fail() { echo "$*" >&2; failed=1; }

# The registry as reg prints it, "    NAME    TYPE    DATA" under each key;
# nothing for a key or value that is not there (Wine's reg says so on
# standard output, Windows' on standard error).
query() {
  local out
  out=$(wine reg query "$@" 2>/dev/null) || return 0
  tr -d '\r' <<<"$out"
}
value() {  # KEY NAME: the data of one value, or nothing; no NAME: the key's default value
  if [ -n "${2:-}" ]; then
    query "$1" /v "$2" | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
  else
    query "$1" /ve | sed -n 's/^ *(Default) *REG_[A-Z_]* *//p'
  fi
}

# What another program left for .st before us, which must outlast us: its
# default association and its own Open with entry.
wine reg add 'HKCU\Software\Classes\.st' /ve /d Other.Image /f >/dev/null
wine reg add 'HKCU\Software\Classes\.st\OpenWithProgids' /v Other.Image /d '' /f >/dev/null

wine "$setup" /S
settle

# Every file of the stage, the same bytes, the uninstaller beside them.
listed=$(cd "$installed" 2>/dev/null && find . -type f | LC_ALL=C sort)
expected=$( (cd "$stage" && find . -type f; echo ./uninstall.exe) | LC_ALL=C sort)
if [ "$listed" != "$expected" ]; then
  fail "The install folder does not hold what it should (< installed, > expected):"
  diff <(echo "$listed") <(echo "$expected") >&2 || true
fi
for file in sonafex.exe sonafex-collection.exe sonafex-list.exe README.txt licenses/Sonafex.txt demo.lib \
            collection/disks/floppy-7.msa; do
  cmp -s "$stage/$file" "$installed/$file" || fail "$file is not installed as built"
done

# A shortcut holds its target's path in the system's code page and its start
# folder in UTF-16; the programs read d20sem.hru from the folder they start in.
for check in Sonafex=sonafex.exe "Sonafex Collection=sonafex-collection.exe"; do
  link="$menu/${check%%=*}.lnk" program=${check#*=}
  [ -f "$link" ] || { fail "No Start-menu shortcut ${check%%=*}.lnk"; continue; }
  strings -a "$link" | grep -qx "C:.*\\\\AppData\\\\Local\\\\Programs\\\\Sonafex\\\\$program" ||
    fail "${check%%=*}.lnk does not start $program of the install folder"
  strings -a -el "$link" | grep -q 'AppData\\Local\\Programs\\Sonafex$' ||
    fail "${check%%=*}.lnk does not start in the install folder"
done

uninstall='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Sonafex'
folder=$(value "$uninstall" InstallLocation)
case $folder in
  *'\AppData\Local\Programs\Sonafex') ;;
  *) fail "InstallLocation is \"$folder\", not the user's programs folder" ;;
esac
for check in "DisplayName=Sonafex" "DisplayVersion=$version" "Publisher=Sonafex developers" \
             "UninstallString=\"$folder\\uninstall.exe\"" "QuietUninstallString=\"$folder\\uninstall.exe\" /S" \
             "DisplayIcon=$folder\\sonafex.exe,0"; do
  name=${check%%=*}
  [ "$(value "$uninstall" "$name")" = "${check#*=}" ] ||
    fail "$name is \"$(value "$uninstall" "$name")\", not \"${check#*=}\""
done
[ "$(value "$uninstall" EstimatedSize)" != "" ] || fail "No EstimatedSize"
# Wine has no Apps & features; its own list of programs to remove reads the
# same keys, and shows "key|||DisplayName".
wine uninstaller --list | tr -d '\r' | grep -qx 'Sonafex|||Sonafex' || fail "Wine's list of programs lacks Sonafex"

# Open with, and no default taken: .st keeps the other program's association,
# .lib gets nothing.
command="\"$folder\\sonafex-collection.exe\" \"%1\""
app='HKCU\Software\Classes\Applications\sonafex-collection.exe'
[ "$(value "$app\\shell\\open\\command")" = "$command" ] || fail "$app opens with something else"
[ "$(value 'HKCU\Software\Classes\Sonafex.DiskImage\shell\open\command')" = "$command" ] ||
  fail "Sonafex.DiskImage opens with something else"
for type in .st .msa; do
  query "$app\\SupportedTypes" | grep -q "^ *\\$type " || fail "$type is not among the SupportedTypes"
  query "HKCU\\Software\\Classes\\$type\\OpenWithProgids" | grep -q '^ *Sonafex.DiskImage ' ||
    fail "$type does not offer Sonafex.DiskImage"
done
[ "$(value 'HKCU\Software\Classes\.st')" = Other.Image ] || fail ".st's default association was changed"
[ -z "$(query 'HKCU\Software\Classes\.lib')" ] || fail "The installer wrote something for .lib"
[ -z "$(query "$app\\SupportedTypes" | grep -i '\.lib\|\.sem')" ] || fail "Open with claims .lib or .sem"

# Open with runs that command with the picked file for %1: the installed
# window comes up with the demo floppy open. (The rows it reads from a path
# so given are the window test's concern.) Wine needs a display for it; the
# window is found by its title, which the floppy's name ends.
[[ $command =~ ^\"([^\"]+)\"\ \"%1\"$ ]] || fail "The Open with command is \"$command\""
program=${BASH_REMATCH[1]:-}
if [ -n "$program" ]; then
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    "$1" --prefix "$2" --alone "$3" "$4" &
    for _ in $(seq 1 60); do
      xdotool search --name "^Sonafex Collection - floppy-7.msa\$" >/dev/null 2>&1 && found=1 && break
      sleep 0.5
    done
    kill $!
    wait $! 2>/dev/null
    /usr/lib/wine/wineserver -w  # before the display goes
    [ -n "${found:-}" ]' _ "$root/scripts/wine-run.sh" "$prefix" "$program" "$folder\collection\disks\floppy-7.msa" ||
    fail "Open with's command showed no Sonafex Collection window with floppy-7.msa"
fi

[ "$failed" -eq 0 ] || exit 1
scripts/compare-listings.sh "the installed sonafex-list.exe" "$installed" "$linux" -- \
  "$root/scripts/wine-run.sh" --prefix "$prefix" "$installed/sonafex-list.exe"

# A library of the user's own in the install folder, then an install into
# another folder: the earlier install is taken away, the user's file stays.
echo "my own bank" >"$installed/My bank.lib"
wine "$setup" /S '/D=C:\Atari\Sonafex'
settle
moved=$prefix/drive_c/Atari/Sonafex
[ -f "$moved/sonafex-collection.exe" ] || fail "The install into C:\\Atari\\Sonafex left no sonafex-collection.exe"
[ "$(value "$uninstall" InstallLocation)" = 'C:\Atari\Sonafex' ] || fail "InstallLocation did not follow the new folder"
left=$( { (cd "$installed" && find .) 2>/dev/null || true; } | LC_ALL=C sort)
[ "$left" = $'.\n./My bank.lib' ] || fail "The earlier install left more than the user's file: $left"
[ "$(value 'HKCU\Software\Classes\Sonafex.DiskImage\shell\open\command')" = \
  '"C:\Atari\Sonafex\sonafex-collection.exe" "%1"' ] || fail "Open with still starts the earlier install"

# The quiet uninstall from Apps & features' own command line.
echo "another" >"$moved/kept.lib"
# It is "PROGRAM" /S; Wine's loader takes the program and its switch apart.
quiet=$(value "$uninstall" QuietUninstallString)
[[ $quiet =~ ^\"([^\"]+)\"\ (.*)$ ]] || { fail "QuietUninstallString is \"$quiet\""; exit 1; }
wine "${BASH_REMATCH[1]}" ${BASH_REMATCH[2]}
settle
left=$( { (cd "$moved" && find .) 2>/dev/null || true; } | LC_ALL=C sort)
[ "$left" = $'.\n./kept.lib' ] || fail "The uninstaller left more or less than the user's file: $left"
[ ! -e "$menu" ] || fail "The Start-menu folder outlived the uninstall"
wine uninstaller --list | grep -q Sonafex && fail "Wine's list of programs still holds Sonafex"
for key in "$uninstall" "$app" 'HKCU\Software\Classes\Sonafex.DiskImage' 'HKCU\Software\Classes\.msa'; do
  [ -z "$(query "$key")" ] || fail "$key outlived the uninstall"
done
[ "$(value 'HKCU\Software\Classes\.st')" = Other.Image ] || fail ".st lost the other program's association"
# Wine's reg now and then answers one query with nothing while its server
# settles after the uninstaller: a value is looked for three times.
holds() {  # KEY PATTERN
  for _ in 1 2 3; do
    query "$1" | grep -q "$2" && return 0
    settle
    sleep 1
  done
  return 1
}
holds 'HKCU\Software\Classes\.st\OpenWithProgids' '^ *Other.Image ' ||
  fail ".st lost the other program's Open with entry"
query 'HKCU\Software\Classes\.st\OpenWithProgids' | grep -q 'Sonafex' && fail ".st still offers Sonafex"

[ "$failed" -eq 0 ] || exit 1
echo "$setup: installs per user with its shortcuts, keys and Open with entries, its sonafex-list.exe lists" \
     "the demo files as the Linux build does, an install over it replaces it, and its uninstaller leaves only the" \
     "user's own files"
