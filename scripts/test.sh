#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest: first
# the ordinary build, then the Windows build under Wine (which also compares
# its output with the ordinary build's), then the same tests built with
# AddressSanitizer and UndefinedBehaviorSanitizer (any report fails them),
# then a short fuzz pass of FUZZ_SECONDS (default 20) a target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake --workflow --preset default
cmake --workflow --preset windows
cmake --workflow --preset asan
bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
