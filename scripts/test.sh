#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest: first
# the ordinary build and its Debian package, then the Windows build under
# Wine (which also compares its output with the ordinary build's) and its
# zip, then the same tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer (any report fails them), then a short fuzz pass
# of FUZZ_SECONDS (default 20) a target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake --workflow --preset default
bash scripts/package-deb.sh  # the Debian package of that build, checked without installing it
cmake --workflow --preset windows
bash scripts/package-zip.sh  # the Windows zip, unpacked and its sonafex-list.exe run under Wine
cmake --workflow --preset asan
bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
