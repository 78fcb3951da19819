#!/usr/bin/env bash
# lab-timeout: 90
# Units of the three TCP families that the PC cannot reach (they sit on a
# foreign subnet, so the search lists them with status 3) are first moved
# by MAC onto the PC's network and then sent their settings over TCP there:
# - the new address lies outside the PC's network: the temporary address is
#   .254 of it when nothing answers a ping there, the next lower one when
#   .254 answers, and .244, untested, when all ten from .254 down answer;
# - the new address lies inside it: the new address itself serves.
# Each scenario has a lab of its own. The namespace holding the unit keeps
# quiet on pings (as a free address would) but takes connections; a "decoy"
# namespace owns the addresses that are to answer.
set -euo pipefail
# shellcheck source=tests/lab/assign_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/assign_lib.sh"

FOREIGN=10.201.1.20 # where each unit starts: heard by broadcast only
FAR=10.202.1.7      # a new address outside the PC's network

# unreachable_lab PRESET ADDR...: the PC at 10.200.1.1/24; namespace "units"
# owning the unit's foreign address and ADDR, not answering pings; the
# simulator playing one unit of PRESET with MAC 00:1A:2B:3C:4D:5E.
unreachable_lab() {
  local preset=$1
  shift
  lab_pc_addr 1
  lab_add_units_ns units 1 "$FOREIGN" "$@"
  no_echo_answers units
  printf '{"units": [{"address": "%s", "preset": "%s", "mac": "001A2B3C4D5E"}]}\n' \
    "$FOREIGN" "$preset" >"$SEARCH_TMP/units.json"
  sim_start units "$SEARCH_TMP/units.json"
}

# expect_unreachable_first WHAT: before the assignment the search lists the
# unit at its foreign address with status 3 (checked with a search of our
# own, which the scenario's counts below take into account).
expect_unreachable_first() {
  assign_search_load "$1-before"
  lab_expect "$1: listed at $FOREIGN" 1 "${J[$FOREIGN:listed]-0}"
  lab_expect "$1: unreachable there" 3 "${J[$FOREIGN:status]-<absent>}"
}

# expect_temporary_step WHAT TEMP MASK: the broadcast by MAC with the
# temporary settings (the new mask when the new address serves, else the
# interface's; never DHCP, no gateway), acknowledged from the foreign address,
# and the unit moved there; then 3 s of listening and 1.5 s of settling
# before the connection (seen from the simulator, which stamps arrivals in
# whole milliseconds: a few may be missing from the program's own wait).
expect_temporary_step() {
  local what=$1 temp=$2 mask=$3
  assign_expect_fields "$what" <<EOF
success            true
result             0
temporary_address  $temp
EOF
  lab_expect "$what: the temporary settings by MAC" \
    "mac-assign from=10.200.1.1:51454 mac=001A2B3C4D5E dhcp=0 ip=$temp mask=$mask gateway=0.0.0.0 units=1 matched=1" \
    "$(sim_lines units mac-assign)"
  lab_expect "$what: acknowledged from the foreign address" 1 \
    "$(sim_count units "reply unit=$FOREIGN name=u1 to=10.200.1.1:51454 magic=0x98E1 cmd=0x0901 len=12")"
  lab_expect "$what: moved to the temporary address first" "move unit=u1 from=$FOREIGN to=$temp" \
    "$(sim_lines units move | head -n 1)"
  local took=$(($(sim_time units "^tcp-accept $temp:10001 ") - $(sim_time units "^mac-assign ")))
  lab_expect "$what: 3 s window and 1.5 s settling before connecting" yes \
    "$([ "$took" -ge 4450 ] && [ "$took" -lt 6000 ] && echo yes || echo "no: $took ms")"
}

# ozu_far_case WHAT TEMP: an OEM-tagged unit given $FAR (confirmed with
# --yes): the settings line goes to TEMP, and the unit ends at $FAR, which
# the PC cannot reach either.
ozu_far_case() {
  local what=$1 temp=$2
  expect_unreachable_first "$what"
  assign_run "$SEARCH_TMP/out.json" "$FOREIGN" --ip "$FAR" --mask 255.255.255.0 --yes --json
  lab_expect "$what: exit status" 0 "$ASSIGN_RC"
  assign_json_load "$SEARCH_TMP/out.json"
  expect_temporary_step "$what" "$temp" 255.255.255.0
  assign_expect_fields "$what" <<EOF
path               ozu
settings.ip        $FAR
found.ip           $FAR
found.status       3
found.mac          001A2B3C4D5E
found.current.ip   $FAR
EOF
  lab_expect "$what: the dialogue at the temporary address" \
    "tcp-line unit=u1 at=$temp:10001 line=\"#DTr\" answer=\"DTr\\n\" fault=none
tcp-line unit=u1 at=$temp:10001 line=\"#NSwO00I0ACA0107MFFFFFF00G00000000\" answer=\"NSwO\\n\" fault=none" \
    "$(sim_lines units tcp-line)"
  lab_expect "$what: then at the new address" "move unit=u1 from=$temp to=$FAR" \
    "$(sim_lines units move | tail -n 1)"
}

# Nothing answers at .254: it is taken after one ping (the unit's namespace
# owns it but keeps quiet).
scenario_ozu_top() {
  unreachable_lab ozu 10.200.1.254 "$FAR"
  ozu_far_case ozu_top 10.200.1.254
  lab_expect "ozu_top: one ping, at .254" 1 "$(icmp_echoes_in units)"
}

# .254 answers (a decoy owns it): .253 is taken.
scenario_ozu_next() {
  unreachable_lab ozu 10.200.1.253 "$FAR"
  lab_add_units_ns decoy 1 10.200.1.254
  ozu_far_case ozu_next 10.200.1.253
  lab_expect "ozu_next: .254 was pinged and answered" 1 "$(icmp_echoes_in decoy)"
  lab_expect "ozu_next: .253 was pinged and kept quiet" 1 "$(icmp_echoes_in units)"
}

# .254 down to .245 all answer: .244 is used without a ping.
scenario_ozu_all_taken() {
  unreachable_lab ozu 10.200.1.244 "$FAR"
  lab_add_units_ns decoy 1 10.200.1.240/28
  lab_units_remove decoy 10.200.1.240/30 10.200.1.244 10.200.1.255
  ozu_far_case ozu_all_taken 10.200.1.244
  lab_expect "ozu_all_taken: ten pings answered" 10 "$(icmp_echoes_in decoy)"
  lab_expect "ozu_all_taken: none at .244" 0 "$(icmp_echoes_in units)"
}

# The new address is on the PC's network: it is given by MAC with its own
# mask, then sent again over TCP there; nothing is pinged.
scenario_ozu_inside() {
  unreachable_lab ozu 10.200.1.60
  assign_run "$SEARCH_TMP/out.json" "$FOREIGN" --ip 10.200.1.60 --mask 255.255.255.128 --json
  lab_expect "ozu_inside: exit status" 0 "$ASSIGN_RC"
  assign_json_load "$SEARCH_TMP/out.json"
  expect_temporary_step ozu_inside 10.200.1.60 255.255.255.128
  assign_expect_fields ozu_inside <<'EOF'
path          ozu
found.ip      10.200.1.60
found.status  1
EOF
  lab_expect "ozu_inside: the settings line at the new address" \
    'tcp-line unit=u1 at=10.200.1.60:10001 line="#NSwO00I0AC8013CMFFFFFF80G00000000" answer="NSwO\n" fault=none' \
    "$(sim_lines units 'tcp-line unit=u1 at=10.200.1.60:10001 line="#NSwO')"
  lab_expect "ozu_inside: no ping" 0 "$(icmp_echoes_in units)"
  assign_expect_moved ozu_inside 001A2B3C4D5E "$FOREIGN" 10.200.1.60 1
}

# A MOTA7 unit takes the same two steps, its second one in dev_frame.
scenario_mota7() {
  unreachable_lab mota7 10.200.1.254 10.200.1.61
  assign_run "$SEARCH_TMP/out.json" "$FOREIGN" --ip 10.200.1.61 --mask 255.255.255.0 \
    --gateway 10.200.1.1 --json
  lab_expect "mota7: exit status" 0 "$ASSIGN_RC"
  assign_json_load "$SEARCH_TMP/out.json"
  # Inside the PC's network the new address serves; .254 stays unused.
  expect_temporary_step mota7 10.200.1.61 255.255.255.0
  assign_expect_fields mota7 <<'EOF'
path          mota7
found.ip      10.200.1.61
found.status  1
found.current.gateway 10.200.1.1
EOF
  lab_expect "mota7: SET_IP at the temporary address" 1 \
    "$(sim_count units "tcp-frame unit=u1 at=10.200.1.61:10001 framing=dev cmd=0x0021 len=28 frame=ok answer-cmd=0x0021 answer-len=12")"
  lab_expect "mota7: the final settings, gateway included" \
    "settings unit=u1 via=dev-frames dhcp=0 ip=10.200.1.61 mask=255.255.255.0 gateway=10.200.1.1 address=10.200.1.61" \
    "$(sim_lines units settings | tail -n 1)"
  lab_expect "mota7: no ping" 0 "$(icmp_echoes_in units)"
}

assign_scenarios ozu_top ozu_next ozu_all_taken ozu_inside mota7
