#!/usr/bin/env bash
# Times `volmctl search --json` in a lab against 1, 50 and 250 simulated
# units of mixed status and prints, per size, the wall time, the units found
# by status, and the time a search that tested the units one after another
# would take for the same mix. Fails when a search misses a unit or gets a
# status wrong.
#
# usage: bench/search_bench.sh [--build DIR] [--runs N] [--sizes "1 50 250"]
#   DIR defaults to $VOLM_BUILD_DIR, else build/ (volmctl and volmsim built);
#   N searches per size (default 3; the median is shown).
# Needs root (the lab does), like every lab test.
#
# The mix, by unit number i (i % 10): 0-5 online; 6 in use (accepts 10001,
# both busy flags set); 7 in use (refuses 10001, accepts 10011); 8-9 on a
# foreign subnet, heard by broadcast but unreachable.
#
# Each size runs twice: first as the lab is, where the PC has no route to
# the foreign subnet, so connecting to a unit there fails at once; then with a
# default route through a gateway nobody owns, as on a PC with a default
# gateway, where those connections wait out their time-out.
#
# The one-after-another figure: the 3 s window plus, for each unit, its
# connection tests made in turn with a 350 ms time-out each: ~0 for a unit
# that accepts 10001, 350 ms for one that accepts only 10011 (10001 waited
# out), 700 ms for an unreachable one (both waited out).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage() {
  echo "usage: bench/search_bench.sh [--build DIR] [--runs N] [--sizes \"1 50 250\"]" \
    "[--no-extra]" >&2
  exit 2
}
extra=1
build=${VOLM_BUILD_DIR:-$root/build}
runs=3
sizes="1 50 250"
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --no-extra) extra=0; shift ;;
    *) usage ;;
  esac
done
[ "$runs" -ge 1 ] 2>/dev/null || { echo "--runs wants a number of at least 1" >&2; exit 2; }
export VOLM_BINARY_DIR=$build
export VOLM_LAB_SH=$root/tests/lab/lab.sh
# shellcheck source=tests/lab/search_lib.sh
source "$root/tests/lab/search_lib.sh"
search_lib_init

# Room for 216 reachable units (10.200.1.8-223) and 120 foreign ones
# (10.201.1.8-127), every range clear of the PC's 10.200.1.1.
lab_pc_addr 1
lab_add_units_ns units 1
for block in 8/29 16/28 32/27 64/26 128/26 192/27; do
  lab_units_add units "$(lab_addr 1 "${block%/*}")/${block#*/}" \
    "$(lab_foreign_addr 1 "${block%/*}")/${block#*/}"
done

# bench_config N FILE: the configuration of N units of the mix above.
bench_config() {
  "$LAB_PYTHON" - "$1" >"$2" <<'EOF'
import json, sys

n = int(sys.argv[1])
units, near, far = [], 0, 0
for i in range(n):
    kind = i % 10
    if kind >= 8:
        units.append({"address": "10.201.1.%d" % (8 + far)})
        far += 1
        continue
    unit = {"address": "10.200.1.%d" % (8 + near)}
    near += 1
    if kind == 6:
        unit["busy"] = [1, 1]
    elif kind == 7:
        unit["tcp"] = "10011"
    units.append(unit)
json.dump({"units": units}, sys.stdout)
EOF
}

# expected_mix N: "ONLINE IN_USE_BUSY IN_USE_10011 UNREACHABLE" of N units.
expected_mix() {
  local i online=0 busy=0 alt=0 far=0
  for ((i = 0; i < $1; i++)); do
    case $((i % 10)) in
      6) busy=$((busy + 1)) ;;
      7) alt=$((alt + 1)) ;;
      8 | 9) far=$((far + 1)) ;;
      *) online=$((online + 1)) ;;
    esac
  done
  echo "$online $busy $alt $far"
}

# found_by_status FILE: "FOUND ONLINE IN_USE UNREACHABLE" of a search's JSON.
found_by_status() {
  "$LAB_PYTHON" -c '
import json, sys
units = json.load(open(sys.argv[1]))
count = lambda s: sum(1 for u in units if u["status"] == s)
print(len(units), count(1), count(2), count(3))' "$1"
}

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

failed=0
rows=()
# bench_size N ROUTE: runs the searches over N units and adds a table row.
bench_size() {
  local n=$1 route=$2 r online busy alt far found f_online f_in_use f_far expected
  local -a times=()
  bench_config "$n" "$SEARCH_TMP/units-$n.json"
  sim_start units "$SEARCH_TMP/units-$n.json"
  read -r online busy alt far <<<"$(expected_mix "$n")"
  for ((r = 0; r < runs; r++)); do
    search_run "$SEARCH_TMP/out.json" --json
    [ "$SEARCH_RC" -eq 0 ] || { echo "search exited $SEARCH_RC" >&2; failed=1; }
    times+=("$SEARCH_MS")
    read -r found f_online f_in_use f_far <<<"$(found_by_status "$SEARCH_TMP/out.json")"
    expected="$n $online $((busy + alt)) $far"
    if [ "$found $f_online $f_in_use $f_far" != "$expected" ]; then
      echo "FAIL $n units ($route), run $((r + 1)): found/online/in use/unreachable" \
        "$found $f_online $f_in_use $f_far, expected $expected" >&2
      failed=1
    fi
  done
  sim_stop
  rows+=("$(printf '%-8s  %5d  %5s  %6s  %6s  %11s  %6d  %6d  %6d  %17d' "$route" "$n" "$found" \
    "$f_online" "$f_in_use" "$f_far" "$(median "${times[@]}")" \
    "$(printf '%s\n' "${times[@]}" | sort -n | head -n 1)" \
    "$(printf '%s\n' "${times[@]}" | sort -n | tail -n 1)" \
    "$((3000 + alt * 350 + far * 700))")")
}

for n in $sizes; do bench_size "$n" none; done
lab_exec pc ip route add default via "$(lab_addr 1 254)"
for n in $sizes; do bench_size "$n" gateway; done

# Three good units, then one that floods the window with 20,000 replies,
# each with another MAC, and refuses TCP.
extra_rows=()
bench_flood() {
  local good
  lab_add_units_ns flood 1 10.200.1.230 10.200.1.231 10.200.1.232 10.200.1.233
  cat >"$SEARCH_TMP/flood.json" <<'EOF'
{"units": [
  {"address": "10.200.1.230"}, {"address": "10.200.1.231"}, {"address": "10.200.1.232"},
  {"address": "10.200.1.233", "tcp": "none", "flood": 20000,
   "ident": {"device_name": "FLOOD"}}
]}
EOF
  sim_start flood "$SEARCH_TMP/flood.json"
  search_run_measured "$SEARCH_TMP/flood-out.json" --json
  good=$("$LAB_PYTHON" -c '
import json, sys
units = json.load(open(sys.argv[1]))
good = ("10.200.1.230", "10.200.1.231", "10.200.1.232")
print(sum(1 for u in units if u["ip"] in good and u["status"] == 1), len(units))' \
    "$SEARCH_TMP/flood-out.json")
  if [ "$SEARCH_RC" != 0 ] || [ "${good% *}" != 3 ] ||
    ! grep -q "only the first 4096 are listed" "$SEARCH_TMP/flood-out.json.err"; then
    echo "FAIL flood: exit $SEARCH_RC, good units online / units listed: $good," \
      "error output: $(cat "$SEARCH_TMP/flood-out.json.err")" >&2
    failed=1
  fi
  extra_rows+=("$(printf '20,000-reply flood: %d ms, peak RSS %d kB, good units online %s of 3, units listed %s' \
    "$SEARCH_MS" "$SEARCH_KB" "${good% *}" "${good#* }")")
  sim_stop
}

# 250 units on each of segments 1..4 (10.200.S.2-251), one simulator per
# segment, so each unit hears only the broadcast of its own segment.
bench_wide() {
  local seg name r found f_online
  local -a times=() kbs=()
  lab_exec pc ip route del default 2>/dev/null || true
  # The earlier units give their addresses of segment 1 up to these.
  for block in 8/29 16/28 32/27 64/26 128/26 192/27; do
    lab_units_remove units "$(lab_addr 1 "${block%/*}")/${block#*/}"
  done
  lab_units_remove flood 10.200.1.230 10.200.1.231 10.200.1.232 10.200.1.233
  lab_exec pc ip neigh flush all
  for seg in 2 3 4; do lab_pc_addr "$seg"; done
  for seg in 1 2 3 4; do
    name=wide$seg
    lab_add_units_ns "$name" "$seg"
    for block in 2/31 4/30 8/29 16/28 32/27 64/26 128/26 192/27 224/28 240/29 248/30; do
      lab_units_add "$name" "$(lab_addr "$seg" "${block%/*}")/${block#*/}"
    done
    "$LAB_PYTHON" -c '
import json, sys
seg = int(sys.argv[1])
json.dump({"units": [{"address": "10.200.%d.%d" % (seg, 2 + i)} for i in range(250)]}, sys.stdout)
' "$seg" >"$SEARCH_TMP/$name.json"
    sim_start "$name" "$SEARCH_TMP/$name.json"
  done
  for ((r = 0; r < runs; r++)); do
    search_run_measured "$SEARCH_TMP/wide.json" --json
    times+=("$SEARCH_MS")
    kbs+=("$SEARCH_KB")
    read -r found f_online _ <<<"$(found_by_status "$SEARCH_TMP/wide.json")"
    if [ "$SEARCH_RC $found $f_online" != "0 1000 1000" ]; then
      echo "FAIL 1000 units over 4 interfaces, run $((r + 1)): exit/found/online" \
        "$SEARCH_RC $found $f_online, expected 0 1000 1000; by local address and status:" \
        "$("$LAB_PYTHON" -c '
import collections, json, sys
c = collections.Counter((u["local_addr"], u["status"]) for u in json.load(open(sys.argv[1])))
print(sorted(c.items()))' "$SEARCH_TMP/wide.json")" >&2
      failed=1
    fi
  done
  extra_rows+=("$(printf '1000 units over 4 interfaces: median %d ms (min %d, max %d), peak RSS %d kB' \
    "$(median "${times[@]}")" "$(printf '%s\n' "${times[@]}" | sort -n | head -n 1)" \
    "$(printf '%s\n' "${times[@]}" | sort -n | tail -n 1)" "$(median "${kbs[@]}")")")
}

if [ "$extra" = 1 ]; then
  bench_flood
  bench_wide
fi

echo
echo "volmctl search --json in the lab, $runs run(s) per size (times in ms, wall clock)"
printf '%-8s  %5s  %5s  %6s  %6s  %11s  %6s  %6s  %6s  %17s\n' route units found online in-use \
  unreachable median min max one-after-another
printf '%s\n' "${rows[@]}"
[ "${#extra_rows[@]}" -eq 0 ] || printf '%s\n' "${extra_rows[@]}"
exit "$failed"
