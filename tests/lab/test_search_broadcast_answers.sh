#!/usr/bin/env bash
# lab-timeout: 90
# Units that answer by broadcast instead of to the PC's address: to
# 255.255.255.255 or to their subnet's broadcast address. Each interface
# hears them: a unit on our subnet is online, one on a foreign subnet is
# listed as unreachable (and its own subnet's broadcast never reaches us);
# a unit is listed once per interface however many broadcast copies that
# interface heard; the record's local address is the interface's own. Assign
# IP of the unreachable one goes through the temporary address by MAC,
# acknowledged by broadcast, and an assignment by MAC acknowledged by
# broadcast counts.
set -euo pipefail
# shellcheck source=tests/lab/assign_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/assign_lib.sh"

FOREIGN=10.201.1.20

# broadcast_lab: the PC at 10.200.1.1/24; units answering every way.
broadcast_lab() {
  lab_pc_addr 1
  lab_add_units_ns units 1 10.200.1.10 10.200.1.11 10.200.1.12 "$FOREIGN" 10.201.1.21 \
    10.200.1.60 10.200.1.61
  no_echo_answers units
  # A unit knows its subnet's broadcast address; its namespace is told, so
  # that such answers leave as link-layer broadcasts.
  ip -n "$(lab_ns units)" route add broadcast 10.200.1.255 dev seg1 table local
  ip -n "$(lab_ns units)" route add broadcast 10.201.1.255 dev seg1 table local
  cat >"$SEARCH_TMP/units.json" <<END
{"units": [
  {"address": "10.200.1.10", "name": "bcast", "answer_by": "broadcast", "mac": "001A2B3C4D10"},
  {"address": "10.200.1.11", "name": "subnet", "answer_by": "subnet_broadcast",
   "mac": "001A2B3C4D11"},
  {"address": "10.200.1.12", "name": "plain", "mac": "001A2B3C4D12"},
  {"address": "$FOREIGN", "name": "far", "preset": "ozu", "answer_by": "broadcast",
   "mac": "001A2B3C4D20"},
  {"address": "10.201.1.21", "name": "farsub", "answer_by": "subnet_broadcast",
   "mac": "001A2B3C4D21"}
]}
END
  sim_start units "$SEARCH_TMP/units.json"
}

scenario_search() {
  broadcast_lab
  search_run "$SEARCH_TMP/out.json" --json
  lab_expect "search: exit status" 0 "$SEARCH_RC"
  json_load "$SEARCH_TMP/out.json"
  json_expect_fields <<EOF
10.200.1.10  listed      1
10.200.1.10  status      1
10.200.1.10  local_addr  10.200.1.1
10.200.1.11  listed      1
10.200.1.11  status      1
10.200.1.12  listed      1
$FOREIGN     listed      1
$FOREIGN     status      3
$FOREIGN     local_addr  10.200.1.1
10.201.1.21  listed      <absent>
EOF
  lab_expect "search: units found" 4 "${J[count]}"
  lab_expect "search: the answers went to the broadcast addresses" \
    "10.200.1.10 255.255.255.255:51454
10.200.1.11 10.200.1.255:51454
10.200.1.12 10.200.1.1:51454
10.201.1.20 255.255.255.255:51454
10.201.1.21 10.201.1.255:51454" \
    "$(sed -n 's/^reply unit=\([0-9.]*\) .* to=\([0-9.:]*\) .*cmd=0x0900.*/\1 \2/p' \
      "$SEARCH_TMP/units.log" | sort)"
}

# Two interfaces of the PC on one segment: each sends its request, every
# broadcast answer reaches both, yet each unit is listed once per interface
# (as a unit answering to the PC's address is).
scenario_two_interfaces() {
  lab_pc_addr 1
  lab_pc_addr 1 10.200.1.2/24
  lab_add_units_ns units 1 10.200.1.10 10.200.1.12
  cat >"$SEARCH_TMP/units.json" <<'END'
{"units": [
  {"address": "10.200.1.10", "answer_by": "broadcast"},
  {"address": "10.200.1.12"}
]}
END
  sim_start units "$SEARCH_TMP/units.json"
  search_run "$SEARCH_TMP/out.json" --json
  json_load "$SEARCH_TMP/out.json"
  json_expect_fields <<'EOF'
10.200.1.10  listed       2
10.200.1.10  local_addrs  10.200.1.1 10.200.1.2
10.200.1.12  listed       2
10.200.1.12  local_addrs  10.200.1.1 10.200.1.2
EOF
  lab_expect "two_interfaces: two broadcast answers sent" 2 \
    "$(sim_count units "reply unit=10.200.1.10 name=u1 to=255.255.255.255:51454 magic=0x98E1 cmd=0x0900")"
}

# The unreachable unit (OEM-tagged, text dialogue) is first moved by MAC to
# an address of our subnet; its acknowledgement comes by broadcast.
scenario_assign_unreachable() {
  broadcast_lab
  assign_run "$SEARCH_TMP/out.json" "$FOREIGN" --ip 10.200.1.60 --mask 255.255.255.0 --json
  lab_expect "assign_unreachable: exit status" 0 "$ASSIGN_RC"
  assign_json_load "$SEARCH_TMP/out.json"
  assign_expect_fields assign_unreachable <<'EOF'
success            true
path               ozu
temporary_address  10.200.1.60
found.ip           10.200.1.60
found.status       1
EOF
  lab_expect "assign_unreachable: the acknowledgement went by broadcast" 1 \
    "$(sim_count units "reply unit=$FOREIGN name=far to=255.255.255.255:51454 magic=0x98E1 cmd=0x0901")"
}

# A unit on our subnet given an address by MAC acknowledges by broadcast:
# one acknowledgement, the command succeeds.
scenario_by_mac_ack() {
  broadcast_lab
  assign_run "$SEARCH_TMP/out.json" --mac 001A2B3C4D10 --ip 10.200.1.61 --mask 255.255.255.0 \
    --yes --json
  lab_expect "by_mac_ack: exit status" 0 "$ASSIGN_RC"
  assign_json_load "$SEARCH_TMP/out.json"
  assign_expect_fields by_mac_ack <<'EOF'
success           true
path              mac
acknowledgements  1
found.ip          10.200.1.61
EOF
  lab_expect "by_mac_ack: the acknowledgement went by broadcast" 1 \
    "$(sim_count units "reply unit=10.200.1.10 name=bcast to=255.255.255.255:51454 magic=0x98E1 cmd=0x0901")"
}

assign_scenarios search two_interfaces assign_unreachable by_mac_ack
