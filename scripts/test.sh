#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest: first
# the ordinary build and its Debian package, then the web page in Chromium,
# then the Windows build under Wine
# (which also compares its output with the ordinary build's) side by side with
# the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer
# (any report fails them), then the Windows zip and installer, then a short fuzz pass of
# FUZZ_SECONDS (default 20) a target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake --workflow --preset default
bash scripts/package-deb.sh  # the Debian package of that build, checked without installing it
# The web page, tested in Chromium against that build's sonafex-list.
cmake --workflow --preset web

# The Windows tests spend most of their time waiting for Wine, so they run
# beside the sanitizer build instead of after it. Their output is shown whole
# once both are done.
windows_log=$(mktemp)
trap 'rm -f "$windows_log"' EXIT
cmake --workflow --preset windows >"$windows_log" 2>&1 &
windows=$!
asan_status=0
cmake --workflow --preset asan || asan_status=$?
windows_status=0
wait "$windows" || windows_status=$?
echo "== Windows build and tests under Wine"
cat "$windows_log"
[ "$windows_status" -eq 0 ] || { echo "The Windows build or its tests failed (status $windows_status)" >&2; exit 1; }
[ "$asan_status" -eq 0 ] || { echo "The sanitizer build or its tests failed (status $asan_status)" >&2; exit 1; }
bash scripts/package-zip.sh  # the Windows zip, unpacked and its sonafex-list.exe run under Wine
bash scripts/package-installer.sh  # the Windows installer, installed, checked and uninstalled under Wine

bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
