# What every bench script shares, sourced by each: the build check, a folder
# for what it makes, the runs and their medians, the table lines, and the
# catalogue as it was, built from its commit beside this one.
#
#   bench_start NAME DEFAULT_RUNS BUILD_DIR PROGRAM...   the build folder (the
#       script's argument, default build/), $list and $make, $runs (RUNS=n,
#       default DEFAULT_RUNS), each PROGRAM of bin/ checked, $names, and $work,
#       a folder removed at the end
#   bench_tools TOOL...      stops with a word when a tool is missing
#   one_run COMMAND...       the wall time in seconds of one run, its output dropped,
#                            with $bench_decimals decimals (3 unless a script sets it)
#   median_of                the median of the numbers on its input, one a line
#   median COMMAND...        the median wall time in seconds of $runs runs, after one to warm up
#   side_by_side NAME...     runs the shell functions NAME in turn, $runs rounds after a
#                            warm-up round, and sets seconds[NAME] to each one's median
#   ratio A B                A / B with two decimals
#   row LABEL VALUE [NOTE]   one line of a table
#   peak COMMAND...          the peak resident memory in kB of one run
#   old_catalogue            $old_list: sonafex-list as it was at $old_commit, built once
#                            in its own folder (OLD_BUILD=DIR takes a build there instead)
# shellcheck shell=bash
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
old_commit=0026c6b
bench_decimals=3

bench_start() {
  local name=$1 default_runs=$2 program
  build="$(realpath "${3:-$repo/build}")"
  shift 3
  list="$build/bin/sonafex-list"
  make="$build/bin/sonafex-make-libraries"
  runs="${RUNS:-$default_runs}"
  for program in sonafex-list sonafex-make-libraries "$@"; do
    [ -x "$build/bin/$program" ] || { echo "no $build/bin/$program; build first (cmake --build --preset default)" >&2; exit 2; }
  done
  bench_tools /usr/bin/time
  work="$(mktemp -d "${TMPDIR:-/tmp}/sonafex-$name-XXXXXX")"
  trap 'rm -rf "$work"' EXIT
  names="$repo/examples/d20sem.hru"
}

bench_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: bash scripts/setup-debian.sh" >&2; exit 2; }
  done
}

# Wall time in seconds of one run of "$@", its output dropped. The clock is
# bash's own: a `date` on each side would add the start of a process, some
# milliseconds on a small virtual machine, to every run measured.
one_run() {
  local start end
  # In microseconds, whatever the locale's decimal point.
  start=${EPOCHREALTIME/[^0-9]/}
  "$@" >/dev/null
  end=${EPOCHREALTIME/[^0-9]/}
  awk -v a="$start" -v b="$end" -v d="$bench_decimals" 'BEGIN { printf "%.*f\n", d, (b - a) / 1e6 }'
}

median_of() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

median() {
  local i
  "$@" >/dev/null
  for ((i = 0; i < runs; i++)); do one_run "$@"; done | median_of
}

declare -A seconds
side_by_side() {
  local name i
  declare -A times
  for name in "$@"; do "$name" >/dev/null; done
  for ((i = 0; i < runs; i++)); do
    for name in "$@"; do times[$name]+="$(one_run "$name") "; done
  done
  for name in "$@"; do seconds[$name]=$(printf '%s\n' ${times[$name]} | median_of); done
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

row() { printf '  %-44s %9s  %s\n' "$1" "$2" "${3:-}"; }

peak() {
  /usr/bin/time -o "$work/peak" -f %M "$@" >/dev/null 2>&1 || true
  tail -1 "$work/peak"
}

old_catalogue() {
  if [ -n "${OLD_BUILD:-}" ]; then
    old_list="$(realpath "$OLD_BUILD")/bin/sonafex-list"
  else
    local cache="${XDG_CACHE_HOME:-$HOME/.cache}/sonafex-bench/$old_commit"
    old_list="$cache/build/bin/sonafex-list"
    if [ ! -x "$old_list" ]; then
      echo "Building the catalogue as it was at $old_commit in $cache (once) ..."
      rm -rf "$cache" && mkdir -p "$cache/src"
      git -C "$repo" archive "$old_commit" | tar -x -C "$cache/src"
      if command -v ccache >/dev/null; then
        export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
      fi
      cmake -S "$cache/src" -B "$cache/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONAFEX_BUILD_GUI=OFF >/dev/null
      cmake --build "$cache/build" --target sonafex-list -j 2 >/dev/null
    fi
  fi
  [ -x "$old_list" ] || { echo "no $old_list" >&2; exit 2; }
}
