#!/usr/bin/env bash
# Installs what is missing, builds, and lists the demo library with sonafex-list.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake --preset default >/dev/null
cmake --build --preset default
cd examples
../build/bin/sonafex-list library demo.lib
