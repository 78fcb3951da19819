#!/usr/bin/env bash
# lab-timeout: 90
# `volmctl assign-ip` on one reachable unit of each family, each in a lab of
# its own: a MOTA7 unit (dev_frame SET_IP), a PLX4 pump (net_frame SET_IP;
# firmware 636 gets the warning and is sent the settings all the same), an
# OEM-tagged unit (the text dialogue's "#NSwO" line) and a generic unit (the
# broadcast by MAC, which only the addressed unit takes). Each ends with the
# unit found at its new address by the command's own search and by a fresh
# one. A unit in use is refused and sent nothing.
set -euo pipefail
# shellcheck source=tests/lab/assign_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/assign_lib.sh"

# unit_lab CONFIG-JSON ADDR...: the PC at 10.200.1.1/24, namespace "units"
# owning ADDR (old and new unit addresses), the simulator playing CONFIG.
unit_lab() {
  local config=$1
  shift
  lab_pc_addr 1
  lab_add_units_ns units 1 "$@"
  echo "$config" >"$SEARCH_TMP/units.json"
  sim_start units "$SEARCH_TMP/units.json"
}

# expect_success WHAT PATH: the command's exit status and the outcome's
# common fields for a successful assignment over PATH without a temporary
# step.
expect_success() {
  lab_expect "$1: exit status" 0 "$ASSIGN_RC"
  assign_json_load "$SEARCH_TMP/out.json"
  assign_expect_fields "$1" <<EOF
success         true
result          0
result_text
path            $2
temporary_address null
EOF
}

# The wait after a successful assignment: the command searches again only
# once the unit has had its 4 s to restart. The simulator stamps both
# requests when they arrive, in whole milliseconds, so the span it sees may
# come out a few milliseconds short of the program's own wait.
expect_restart_wait() {
  local took=$(($(sim_time units "$SIM_SEARCH_RE" 2) - $(sim_time units "^settings ")))
  lab_expect "$1: 4 s between the settings and the next search" yes \
    "$([ "$took" -ge 3950 ] && [ "$took" -lt 5500 ] && echo yes || echo "no: $took ms")"
}

scenario_mota7() {
  unit_lab '{"units": [{"address": "10.200.1.20", "preset": "mota7"}]}' \
    10.200.1.20 10.200.1.70
  assign_run "$SEARCH_TMP/out.json" 10.200.1.20 --ip 10.200.1.70 --mask 255.255.255.0 \
    --gateway 10.200.1.254 --json
  expect_success mota7 mota7
  lab_expect "mota7: nothing on the error output" "" "$(cat "$SEARCH_TMP/out.json.err")"
  assign_expect_fields mota7 <<'EOF'
messages.count    0
acknowledgements  0
settings.dhcp     false
settings.ip       10.200.1.70
settings.mask     255.255.255.0
settings.gateway  10.200.1.254
found.ip          10.200.1.70
found.mac         02564F000001
found.status      1
found.current.ip  10.200.1.70
found.current.mask 255.255.255.0
found.current.gateway 10.200.1.254
EOF
  lab_expect "mota7: probe, then SET_IP (0x0021) in dev_frame" \
    "tcp-frame unit=u1 at=10.200.1.20:10001 framing=dev cmd=0x0000 len=12 frame=ok answer-cmd=0x0000 answer-len=76 fault=none
tcp-frame unit=u1 at=10.200.1.20:10001 framing=dev cmd=0x0021 len=28 frame=ok answer-cmd=0x0021 answer-len=12 fault=none" \
    "$(sim_lines units tcp-frame)"
  lab_expect "mota7: the unit took the settings" \
    "settings unit=u1 via=dev-frames dhcp=0 ip=10.200.1.70 mask=255.255.255.0 gateway=10.200.1.254 address=10.200.1.70" \
    "$(sim_lines units settings)"
  lab_expect "mota7: and moved" "move unit=u1 from=10.200.1.20 to=10.200.1.70" \
    "$(sim_lines units move)"
  lab_expect "mota7: no broadcast by MAC" 0 "$(sim_count units mac-assign)"
  expect_restart_wait mota7
  assign_expect_moved mota7 02564F000001 10.200.1.20 10.200.1.70 1
}

# Firmware 637 is current: no warning. The gateway travels too.
scenario_plx4() {
  unit_lab '{"units": [{"address": "10.200.1.21", "preset": "plx4"}]}' \
    10.200.1.21 10.200.1.71
  assign_run "$SEARCH_TMP/out.json" 10.200.1.21 --ip 10.200.1.71 --mask 255.255.255.128 \
    --gateway 10.200.1.1 --json
  expect_success plx4 plx4
  lab_expect "plx4: nothing on the error output" "" "$(cat "$SEARCH_TMP/out.json.err")"
  assign_expect_fields plx4 <<'EOF'
messages.count    0
settings.mask     255.255.255.128
found.ip          10.200.1.71
found.status      1
found.current.mask 255.255.255.128
found.current.gateway 10.200.1.1
found.firmware    637
EOF
  lab_expect "plx4: probe, then SET_IP (0x0021) in net_frame" \
    "tcp-frame unit=u1 at=10.200.1.21:10001 framing=net cmd=0x0000 len=12 frame=ok answer-cmd=0x0000 answer-len=62 fault=none
tcp-frame unit=u1 at=10.200.1.21:10001 framing=net cmd=0x0021 len=28 frame=ok answer-cmd=0x0021 answer-len=12 fault=none" \
    "$(sim_lines units tcp-frame)"
  lab_expect "plx4: the unit took the settings" \
    "settings unit=u1 via=net-frames dhcp=0 ip=10.200.1.71 mask=255.255.255.128 gateway=10.200.1.1 address=10.200.1.71" \
    "$(sim_lines units settings)"
  expect_restart_wait plx4
  assign_expect_moved plx4 02564F000001 10.200.1.21 10.200.1.71 1
}

# Firmware 636: warned, and the settings go out all the same.
scenario_plx4_old() {
  unit_lab '{"units": [{"address": "10.200.1.22", "preset": "plx4", "ident": {"firmware": 636}}]}' \
    10.200.1.22 10.200.1.72
  assign_run "$SEARCH_TMP/out.json" 10.200.1.22 --ip 10.200.1.72 --mask 255.255.255.0 --json
  expect_success plx4_old plx4
  assign_expect_fields plx4_old <<EOF
messages.count    1
messages.0        $ASSIGN_PLX4_WARNING
found.ip          10.200.1.72
found.firmware    636
EOF
  lab_expect "plx4_old: the warning on the error output" "Warning: $ASSIGN_PLX4_WARNING" \
    "$(cat "$SEARCH_TMP/out.json.err")"
  lab_expect "plx4_old: SET_IP sent after the warning" 1 \
    "$(sim_count units "tcp-frame unit=u1 at=10.200.1.22:10001 framing=net cmd=0x0021 len=28 frame=ok answer-cmd=0x0021")"
  lab_expect "plx4_old: the unit took the settings" \
    "settings unit=u1 via=net-frames dhcp=0 ip=10.200.1.72 mask=255.255.255.0 gateway=0.0.0.0 address=10.200.1.72" \
    "$(sim_lines units settings)"
  assign_expect_moved plx4_old 02564F000001 10.200.1.22 10.200.1.72 1
}

# The text dialogue, and the command's human output.
scenario_ozu() {
  unit_lab '{"units": [{"address": "10.200.1.23", "preset": "ozu", "mac": "00:1A:2B:3C:4D:5E"}]}' \
    10.200.1.23 10.200.1.73
  assign_run "$SEARCH_TMP/out.txt" 10.200.1.23 --ip 10.200.1.73 --mask 255.255.255.0 \
    --gateway 10.200.1.1
  lab_expect "ozu: exit status" 0 "$ASSIGN_RC"
  lab_expect "ozu: nothing on the error output" "" "$(cat "$SEARCH_TMP/out.txt.err")"
  lab_expect_match "ozu: what the command tells" \
    "^IP settings sent \(ozu\)\.
Unit 001A2B3C4D5E is now at 10\.200\.1\.73 \(Online, [^)]+\)\.$" "$(cat "$SEARCH_TMP/out.txt")"
  lab_expect "ozu: the dialogue: identify, then the network settings" \
    'tcp-line unit=u1 at=10.200.1.23:10001 line="#DTr" answer="DTr\n" fault=none
tcp-line unit=u1 at=10.200.1.23:10001 line="#NSwO00I0AC80149MFFFFFF00G0AC80101" answer="NSwO\n" fault=none' \
    "$(sim_lines units tcp-line)"
  lab_expect "ozu: the unit took the settings" \
    "settings unit=u1 via=text dhcp=0 ip=10.200.1.73 mask=255.255.255.0 gateway=10.200.1.1 address=10.200.1.73" \
    "$(sim_lines units settings)"
  lab_expect "ozu: no frames, no broadcast by MAC" "0 0" \
    "$(sim_count units tcp-frame) $(sim_count units mac-assign)"
  expect_restart_wait ozu
  assign_expect_moved ozu 001A2B3C4D5E 10.200.1.23 10.200.1.73 1
}

# Any other family goes by MAC, even though it could be reached; a second
# unit hears the same broadcast and keeps its address.
scenario_generic() {
  unit_lab '{"units": [{"address": "10.200.1.24", "preset": "generic"},
                       {"address": "10.200.1.25", "preset": "brask_kvelo"}]}' \
    10.200.1.24 10.200.1.25 10.200.1.74
  assign_run "$SEARCH_TMP/out.json" 10.200.1.24 --ip 10.200.1.74 --mask 255.255.255.0 --json
  expect_success generic mac
  assign_expect_fields generic <<'EOF'
acknowledgements  1
messages.count    0
found.ip          10.200.1.74
found.mac         02564F000001
found.status      1
EOF
  lab_expect "generic: one broadcast by MAC, taken by the unit named" \
    "mac-assign from=10.200.1.1:51454 mac=02564F000001 dhcp=0 ip=10.200.1.74 mask=255.255.255.0 gateway=0.0.0.0 units=2 matched=1" \
    "$(sim_lines units mac-assign)"
  lab_expect "generic: its acknowledgement, from its old address" 1 \
    "$(sim_count units "reply unit=10.200.1.24 name=u1 to=10.200.1.1:51454 magic=0x98E1 cmd=0x0901 len=12")"
  lab_expect "generic: only that unit took settings" \
    "settings unit=u1 via=mac dhcp=0 ip=10.200.1.74 mask=255.255.255.0 gateway=0.0.0.0 address=10.200.1.74" \
    "$(sim_lines units settings)"
  lab_expect "generic: nothing on a command port" 0 "$(sim_count units tcp-data)"
  # The broadcast listens out its 3 s window before the 4 s wait (seen from
  # the simulator, as above).
  local took=$(($(sim_time units "$SIM_SEARCH_RE" 2) - $(sim_time units "^mac-assign ")))
  lab_expect "generic: 3 s window and 4 s wait before the next search" yes \
    "$([ "$took" -ge 6950 ] && [ "$took" -lt 8500 ] && echo yes || echo "no: $took ms")"
  assign_expect_moved generic 02564F000001 10.200.1.24 10.200.1.74 1
  lab_expect "generic: the other unit stays" 1 "${J[10.200.1.25:status]-<absent>}"
}

# A unit in use (it accepts port 10001 with both busy flags set) is refused
# before anything is sent; a unit answering only on port 10011 is in use too.
scenario_in_use() {
  unit_lab '{"units": [{"address": "10.200.1.26", "preset": "ozu", "busy": [1, 1]},
                       {"address": "10.200.1.27", "preset": "generic", "tcp": "10011"}]}' \
    10.200.1.26 10.200.1.27 10.200.1.76 10.200.1.77
  local unit new
  for unit in 26 27; do
    new=$((unit + 50))
    assign_run "$SEARCH_TMP/out.json" "10.200.1.$unit" --ip "10.200.1.$new" \
      --mask 255.255.255.0 --json
    lab_expect "in_use .$unit: exit status" 1 "$ASSIGN_RC"
    assign_json_load "$SEARCH_TMP/out.json"
    assign_expect_fields "in_use .$unit" <<EOF
success         false
result          170
messages.count  1
messages.0      $ASSIGN_IN_USE_TEXT
found           null
temporary_address null
EOF
    lab_expect "in_use .$unit: the refusal on the error output" "Error: $ASSIGN_IN_USE_TEXT" \
      "$(cat "$SEARCH_TMP/out.json.err")"
  done
  sim_expect_only_searches in_use units
  assign_run "$SEARCH_TMP/out.txt" 10.200.1.26 --ip 10.200.1.76 --mask 255.255.255.0
  lab_expect "in_use: human output is the refusal alone, as an error" \
    "1 $ASSIGN_IN_USE_TEXT" "$ASSIGN_RC $(cat "$SEARCH_TMP/out.txt.err")"
  lab_expect "in_use: nothing on the output" "" "$(cat "$SEARCH_TMP/out.txt")"
  # The refusal comes before the unit's rules are judged or any question
  # asked (only a field that is no address at all is refused before).
  assign_run "$SEARCH_TMP/out.txt" 10.200.1.26 --ip 127.0.0.1
  lab_expect "in_use: refused before an invalid address is judged" \
    "1 $ASSIGN_IN_USE_TEXT" "$ASSIGN_RC $(cat "$SEARCH_TMP/out.txt.err")"
  assign_run "$SEARCH_TMP/out.txt" 10.200.1.26 --ip 10.203.0.5 --mask 255.255.0.0
  lab_expect "in_use: refused before the same-subnet question" \
    "1 $ASSIGN_IN_USE_TEXT" "$ASSIGN_RC $(cat "$SEARCH_TMP/out.txt.err")"
}

assign_scenarios mota7 plx4 plx4_old ozu generic in_use
