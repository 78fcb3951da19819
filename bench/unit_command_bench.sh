#!/usr/bin/env bash
# Times the volmctl commands that work on one unit in a lab with one
# simulated unit (generic family, on the PC's network) and prints, per
# command, the median wall time of this build next to that of another build
# (the figures before the fast unit lookup, when --old is given):
#   serial get, info get     target: at most 500 ms
#   assign-ip                target: at most its own waits + 500 ms (the
#                            generic family's path listens 3 s for the
#                            acknowledgement, then waits 4 s for the restart)
#
# usage: bench/unit_command_bench.sh [--build DIR] [--old DIR] [--runs N]
#   DIR: a build directory with volmctl and volmsim (default $VOLM_BUILD_DIR,
#   else build/); --old DIR: the volmctl of another build to compare with;
#   N runs per command (default 5; the median is shown).
# Needs root (the lab does), like every lab test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage() {
  echo "usage: bench/unit_command_bench.sh [--build DIR] [--old DIR] [--runs N]" >&2
  exit 2
}
build=${VOLM_BUILD_DIR:-$root/build}
old=""
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --old) old=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) usage ;;
  esac
done
[ "$runs" -ge 1 ] 2>/dev/null || { echo "--runs wants a number of at least 1" >&2; exit 2; }
export VOLM_BINARY_DIR=$build
export VOLM_LAB_SH=$root/tests/lab/lab.sh
# shellcheck source=tests/lab/search_lib.sh
source "$root/tests/lab/search_lib.sh"
search_lib_init

UNIT=10.200.1.20
MOVED=10.200.1.40
lab_pc_addr 1
lab_add_units_ns units 1 "$UNIT" "$MOVED"
echo "{\"units\": [{\"address\": \"$UNIT\"}]}" >"$SEARCH_TMP/units.json"
sim_start units "$SEARCH_TMP/units.json"

# ms BINARY ARGS...: the wall time of one run in ms; fails when it fails.
ms() {
  local bin=$1 t0 t1
  shift
  t0=$(date +%s%N)
  lab_exec pc "$bin" "$@" </dev/null >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000000))
}
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# times BINARY: "serial-get info-get assign-ip" medians of BINARY.
times() {
  local bin=$1 i at=$UNIT to=$MOVED sg="" ig="" as=""
  for ((i = 0; i < runs; i++)); do
    sg+="$(ms "$bin" serial get "$at")"$'\n'
    ig+="$(ms "$bin" info get "$at")"$'\n'
    # Back and forth, so that every run starts where the last one left it.
    as+="$(ms "$bin" assign-ip "$at" --ip "$to" --mask 255.255.255.0)"$'\n'
    local t=$at
    at=$to
    to=$t
  done
  # Leave the unit where it was for the next binary.
  [ "$at" = "$UNIT" ] || ms "$bin" assign-ip "$at" --ip "$UNIT" --mask 255.255.255.0 >/dev/null
  echo "$(median <<<"${sg%$'\n'}") $(median <<<"${ig%$'\n'}") $(median <<<"${as%$'\n'}")"
}

read -r new_sg new_ig new_as <<<"$(times "$VOLMCTL")"
old_sg=- old_ig=- old_as=-
if [ -n "$old" ]; then read -r old_sg old_ig old_as <<<"$(times "$old/volmctl")"; fi
printf '%-12s %10s %10s %s\n' command "now (ms)" "before" "target"
printf '%-12s %10s %10s %s\n' "serial get" "$new_sg" "$old_sg" "<= 500 ms"
printf '%-12s %10s %10s %s\n' "info get" "$new_ig" "$old_ig" "<= 500 ms"
printf '%-12s %10s %10s %s\n' "assign-ip" "$new_as" "$old_as" "<= 7000 + 500 ms (its own waits)"
echo "(median of $runs runs each, one unit of the generic family)"
