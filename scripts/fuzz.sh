#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a bounded time:
#   scripts/fuzz.sh 20     a short pass, as CI runs it
#   scripts/fuzz.sh 600    a longer run (ten minutes a target)
# The corpus each target grows is kept in build-fuzz/corpus/, so a later run
# starts where the last one stopped; an input that breaks a target is saved in
# build-fuzz/artifacts/ and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
[[ $seconds =~ ^[1-9][0-9]*$ ]] || { echo "usage: scripts/fuzz.sh SECONDS-PER-TARGET" >&2; exit 2; }

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Each run rewrites its input and export files; on a disk file system the
# truncate-and-rewrite pattern forces a flush every time, so work in memory.
# A target stopped by a broken property leaves its folder behind; this one
# holds them all and goes at the end.
memory=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && memory=/dev/shm
TMPDIR=$(mktemp -d "$memory/sonafex-fuzz-run-XXXXXX")
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
failed=()
for target in names library semantic edit fat12 harddisk msa archive; do
  # Absolute paths: each target moves into a private working folder at start.
  corpus=$PWD/build-fuzz/corpus/$target
  artifacts=$PWD/build-fuzz/artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  # A whole semantic table and a little more; 16 records for a library.
  max_len=4096
  [ "$target" = semantic ] && max_len=5000
  # A small disk image whole (the seeds are 16 KB disks).
  # A hard disk's root sector, a small FAT12 drive and the start of a FAT16 one.
  case $target in fat12) max_len=20000 ;; harddisk) max_len=262144 ;; msa | archive) max_len=8192 ;; esac
  echo "== fuzzing $target for ${seconds}s"
  if ! build-fuzz/bin/sonafex-fuzz-$target -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=$max_len -print_final_stats=1 -artifact_prefix="$artifacts/" \
      "$corpus" "$PWD/fuzz/corpus/$target" 2>build-fuzz/fuzz-$target.log; then
    failed+=("$target")
  fi
  grep -E '^(stat::number_of_executed_units|stat::new_units_added|Done|INFO: -max_total_time)' build-fuzz/fuzz-$target.log || true
  grep -E '^#[0-9]+ +DONE' build-fuzz/fuzz-$target.log | tail -1 || true
done
if [ ${#failed[@]} -gt 0 ]; then
  for target in "${failed[@]}"; do
    echo "== $target failed; its log:" >&2
    tail -60 build-fuzz/fuzz-$target.log >&2
  done
  exit 1
fi
