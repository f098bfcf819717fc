#!/usr/bin/env bash
# Installs what is missing, builds, and starts sonafex on the demo files
# (in examples/, where it finds "d20sem.hru").
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-debian.sh
cmake --preset default >/dev/null
cmake --build --preset default

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'MESSAGE'
sonafex needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set.
Run it on a desktop, or over ssh with X forwarding (ssh -X), or on a virtual
display:
  xvfb-run -a bash scripts/run.sh     runs it where nobody sees it (ends when you stop it)
  bash scripts/screenshots.sh         walks both roads and saves pictures to docs/
MESSAGE
  exit 1
fi
cd examples
exec ../build/bin/sonafex
