#!/usr/bin/env bash
# lab-timeout: 120
# Units that answer the search in ways meant to hurt: a flood of 20,000
# replies with ever new MACs, two units sharing one MAC, replies with a
# status word as command, an overstated length, a bad checksum or a frame
# too big for the receive buffer, and replies from an odd source port.
# `volmctl search` ends within its window and a little, keeps its memory
# bounded, loses no unit that answered correctly, and says when it had to
# leave units out.
set -euo pipefail
# shellcheck source=tests/lab/assign_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/assign_lib.sh"

# Peak resident memory a search may use, in kB, whatever units send.
MAX_KB=65536

# expect_bounded WHAT: the search ended within its window and 1.5 s more
# (the flood is read as it comes) with bounded memory.
expect_bounded() {
  lab_expect "$1: exit status" 0 "$SEARCH_RC"
  lab_expect "$1: ended within 4.5 s" yes \
    "$([ "$SEARCH_MS" -lt 4500 ] && echo yes || echo "no: $SEARCH_MS ms")"
  lab_expect "$1: peak memory under $MAX_KB kB" yes \
    "$([ "$SEARCH_KB" -lt "$MAX_KB" ] && echo yes || echo "no: $SEARCH_KB kB")"
}

# Three good units answer, then one floods: the good ones are listed with
# their status, the list stops at 4096 units, and a warning says so.
scenario_flood() {
  lab_pc_addr 1
  lab_add_units_ns units 1 10.200.1.10 10.200.1.11 10.200.1.12 10.200.1.13
  cat >"$SEARCH_TMP/units.json" <<'END'
{"units": [
  {"address": "10.200.1.10"}, {"address": "10.200.1.11", "busy": [1, 1]},
  {"address": "10.200.1.12", "tcp": "10011"},
  {"address": "10.200.1.13", "tcp": "none", "flood": 20000, "ident": {"device_name": "FLOOD"}}
]}
END
  sim_start units "$SEARCH_TMP/units.json"
  search_run_measured "$SEARCH_TMP/out.json" --json
  expect_bounded flood
  json_load "$SEARCH_TMP/out.json"
  json_expect_fields <<'EOF'
10.200.1.10  status  1
10.200.1.11  status  2
10.200.1.12  status  2
EOF
  lab_expect "flood: units listed" 4096 "${J[count]}"
  lab_expect "flood: the flood's units are unreachable" 4093 "${J[10.200.1.13:listed]-0}"
  lab_expect "flood: the simulator sent every reply" 1 \
    "$(sim_count units "flood unit=10.200.1.13 name=u4 replies=20000 of=20000")"
  lab_expect "flood: the warning" \
    "volmctl: warning: more than 4096 units answered the search; only the first 4096 are listed" \
    "$(grep warning "$SEARCH_TMP/out.json.err")"
  # The human table goes the same way.
  search_run_measured "$SEARCH_TMP/out.txt"
  expect_bounded flood_table
  lab_expect "flood_table: the count line" "Found 4096 device(s)." "$(tail -n 1 "$SEARCH_TMP/out.txt")"
}

# The flood comes first and a good unit answers after it: a name pattern
# that only the good units match is applied as replies arrive, so the
# flood takes no room and no warning is due.
scenario_flood_pattern() {
  lab_pc_addr 1
  lab_add_units_ns units 1 10.200.1.10 10.200.1.13
  cat >"$SEARCH_TMP/units.json" <<'END'
{"units": [
  {"address": "10.200.1.13", "tcp": "none", "flood": 20000, "ident": {"device_name": "FLOOD"}},
  {"address": "10.200.1.10", "faults": ["late"], "late_ms": 1500}
]}
END
  sim_start units "$SEARCH_TMP/units.json"
  search_run_measured "$SEARCH_TMP/out.json" --json --name 'KVELO5-GW*'
  expect_bounded flood_pattern
  json_load "$SEARCH_TMP/out.json"
  lab_expect "flood_pattern: only the good unit" "10.200.1.10" "${J[order]}"
  lab_expect "flood_pattern: online" 1 "${J[10.200.1.10:status]-<absent>}"
  lab_expect "flood_pattern: no warning" "" "$(grep warning "$SEARCH_TMP/out.json.err" || true)"
}

# Broken replies are dropped, odd but sound ones kept: a status word in the
# command field is not examined; an overstated length, a bad checksum and a
# 1036-byte frame (cut to 512 bytes) fail the frame check; a reply from an
# odd source port is a unit like any other; two units sharing a MAC are
# both listed at their own addresses.
scenario_broken() {
  lab_pc_addr 1
  lab_add_units_ns units 1 10.200.1.16/28
  cat >"$SEARCH_TMP/units.json" <<'END'
{"units": [
  {"address": "10.200.1.20", "name": "good"},
  {"address": "10.200.1.21", "name": "status", "search_reply": "status_command"},
  {"address": "10.200.1.22", "name": "length", "search_reply": "length_overstated"},
  {"address": "10.200.1.23", "name": "crc", "faults": ["bad_checksum"]},
  {"address": "10.200.1.24", "name": "big", "search_reply": "oversized"},
  {"address": "10.200.1.25", "name": "port", "reply_port": 40000},
  {"address": "10.200.1.26", "name": "dup1", "mac": "001A2B3C4D5E"},
  {"address": "10.200.1.27", "name": "dup2", "mac": "001A2B3C4D5E"},
  {"address": "10.200.1.28", "name": "late", "faults": ["late"], "late_ms": 2000}
]}
END
  sim_start units "$SEARCH_TMP/units.json"
  search_run_measured "$SEARCH_TMP/out.json" --json
  expect_bounded broken
  json_load "$SEARCH_TMP/out.json"
  lab_expect "broken: the units listed, in order" \
    "10.200.1.20 10.200.1.21 10.200.1.25 10.200.1.26 10.200.1.27 10.200.1.28" "${J[order]}"
  json_expect_fields <<'EOF'
10.200.1.21  status  1
10.200.1.25  listed  1
10.200.1.25  status  1
10.200.1.26  mac     001A2B3C4D5E
10.200.1.27  mac     001A2B3C4D5E
10.200.1.28  status  1
EOF
  lab_expect "broken: every reply was sent" 9 "$(grep -c '^reply unit=.*cmd=0x' "$SEARCH_TMP/units.log")"
  lab_expect "broken: the odd port's reply" 1 \
    "$(sim_count units "reply unit=10.200.1.25 name=port to=10.200.1.1:51454 magic=0x98E1 cmd=0x0900 len=204 from-port=40000")"
}

assign_scenarios flood flood_pattern broken
