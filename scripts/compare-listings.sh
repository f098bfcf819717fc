#!/usr/bin/env bash
# Runs the same sonafex-list actions with two programs, each in a fresh copy of
# the demo files, and compares standard output, standard error, exit status
# and export file byte for byte. Used by the package checks, which hold a
# packaged sonafex-list against the build's.
#   scripts/compare-listings.sh LABEL DEMO_FOLDER REFERENCE -- COMMAND...
# LABEL names the second program in the messages; COMMAND... runs it (for
# example through scripts/wine-run.sh). Exits 1 when anything differs.
set -euo pipefail
[ $# -ge 5 ] && [ "$4" = "--" ] || { echo "usage: $0 LABEL DEMO_FOLDER REFERENCE -- COMMAND..." >&2; exit 2; }
label=$1
demo_folder=$(cd "$2" && pwd)
reference=$(realpath "$3")
shift 4
other=("$@")
demo=(d20sem.hru demo.lib demo.sem odd-names.lib)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs one action in a fresh copy of the demo files and keeps what it left.
run() {
  local where=$1
  shift
  mkdir "$where"
  (cd "$demo_folder" && cp "${demo[@]}" "$where")
  local status=0
  (cd "$where" && "$@" >"$where.out" 2>"$where.err") || status=$?
  echo "$status" >"$where.status"
}

failed=0
case=0
# export | action and its arguments; no export: the action writes only to standard output.
while IFS='|' read -r export command; do
  read -r -a arguments <<<"$command"
  case=$((case + 1))
  run "$work/$case-reference" "$reference" "${arguments[@]}"
  run "$work/$case-other" "${other[@]}" "${arguments[@]}"
  for part in out err status; do
    cmp -s "$work/$case-reference.$part" "$work/$case-other.$part" ||
      { echo "$command: $label gives another $part than $reference" >&2; failed=1; }
  done
  if [ -n "$export" ]; then
    cmp -s "$work/$case-reference/$export" "$work/$case-other/$export" ||
      { echo "$command: $label writes another $export than $reference" >&2; failed=1; }
  fi
  [ -s "$work/$case-reference.out" ] || { echo "$command: listed nothing" >&2; failed=1; }
done <<'ACTIONS'
spisok.lbr|library demo.lib
spisok.lbr|library odd-names.lib
semspi.hru|semantic demo.sem
spisem.hru|names
|catalog --format csv demo.lib odd-names.lib
ACTIONS
exit "$failed"
