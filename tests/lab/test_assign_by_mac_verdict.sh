#!/usr/bin/env bash
# lab-timeout: 90
# How `volmctl assign-ip` judges an assignment by MAC: by where its new
# search finds the unit, not by the acknowledgement alone; acknowledgements
# count units, not interfaces; units sharing a MAC are warned about and the
# one at the new address is reported; no acknowledgement fails with a word.
set -euo pipefail
# shellcheck source=tests/lab/assign_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/assign_lib.sh"

MAC=001A2B3C4D5E

# The unit acknowledges but keeps its address: the command fails and says
# where the search finds it.
scenario_ack_only() {
  lab_pc_addr 1
  lab_add_units_ns units 1 10.200.1.30 10.200.1.80
  echo "{\"units\": [{\"address\": \"10.200.1.30\", \"mac\": \"$MAC\", \"ignore_mac_settings\": true}]}" \
    >"$SEARCH_TMP/units.json"
  sim_start units "$SEARCH_TMP/units.json"
  assign_run "$SEARCH_TMP/out.json" --mac "$MAC" --ip 10.200.1.80 --mask 255.255.255.0 --json
  lab_expect "ack_only: exit status" 1 "$ASSIGN_RC"
  assign_json_load "$SEARCH_TMP/out.json"
  assign_expect_fields ack_only <<EOF
success           false
acknowledgements  1
found.ip          10.200.1.30
duplicate_mac     false
notes.count       1
notes.0           Unit $MAC acknowledged, but a new search finds it at 10.200.1.30, not at 10.200.1.80.
EOF
  lab_expect "ack_only: the note on the error output" \
    "Unit $MAC acknowledged, but a new search finds it at 10.200.1.30, not at 10.200.1.80." \
    "$(cat "$SEARCH_TMP/out.json.err")"
  lab_expect "ack_only: the unit kept its address" 0 "$(sim_count units move)"
}

# twins_lab: two units share the MAC; the first only acknowledges, the
# second takes the settings.
twins_lab() {
  lab_pc_addr 1
  lab_add_units_ns units 1 10.200.1.30 10.200.1.31 10.200.1.80
  cat >"$SEARCH_TMP/units.json" <<END
{"units": [
  {"address": "10.200.1.30", "mac": "$MAC", "ignore_mac_settings": true},
  {"address": "10.200.1.31", "mac": "$MAC"}
]}
END
  sim_start units "$SEARCH_TMP/units.json"
}

# Two acknowledgements, a warning, and the unit at the new address is the
# one reported.
scenario_twins() {
  twins_lab
  assign_run "$SEARCH_TMP/out.json" --mac "$MAC" --ip 10.200.1.80 --mask 255.255.255.0 --json
  lab_expect "twins: exit status" 0 "$ASSIGN_RC"
  assign_json_load "$SEARCH_TMP/out.json"
  assign_expect_fields twins <<'EOF'
success               true
acknowledgements      2
duplicate_mac         true
found.ip              10.200.1.80
units_with_mac.count  2
units_with_mac.0.ip   10.200.1.30
units_with_mac.1.ip   10.200.1.80
EOF
  lab_expect "twins: the warning" \
    "Warning: 2 units share the MAC $MAC; each of them may have taken the settings." \
    "$(cat "$SEARCH_TMP/out.json.err")"
}

scenario_twins_text() {
  twins_lab
  assign_run "$SEARCH_TMP/out.txt" --mac "$MAC" --ip 10.200.1.80 --mask 255.255.255.0
  lab_expect "twins_text: exit status" 0 "$ASSIGN_RC"
  lab_expect "twins_text: what the command tells" "IP settings sent (mac).
Acknowledged by 2 unit(s).
Unit $MAC is now at 10.200.1.80 (Online, Static IP)." "$(cat "$SEARCH_TMP/out.txt")"
}

# The PC has three interfaces, the unit hears the request on each and
# acknowledges each: one unit acknowledged.
scenario_three_interfaces() {
  lab_pc_addr 1
  lab_pc_addr 2
  lab_pc_addr 3
  lab_add_units_ns units 1 10.200.1.30 10.200.1.80
  lab_units_attach units 2
  lab_units_attach units 3
  echo "{\"units\": [{\"address\": \"10.200.1.30\", \"mac\": \"$MAC\"}]}" >"$SEARCH_TMP/units.json"
  sim_start units "$SEARCH_TMP/units.json"
  assign_run "$SEARCH_TMP/out.txt" --mac "$MAC" --ip 10.200.1.80 --mask 255.255.255.0
  lab_expect "three_interfaces: exit status" 0 "$ASSIGN_RC"
  lab_expect "three_interfaces: counted once" "Acknowledged by 1 unit(s)." \
    "$(sed -n 2p "$SEARCH_TMP/out.txt")"
  lab_expect "three_interfaces: three acknowledgements sent" 3 \
    "$(sim_lines units reply | grep -c ' cmd=0x0901 ' || true)"
  lab_expect "three_interfaces: no warning" "" "$(cat "$SEARCH_TMP/out.txt.err")"
}

# Nobody acknowledges: exit 1, and the command says so.
scenario_no_ack() {
  lab_pc_addr 1
  lab_add_units_ns units 1 10.200.1.30
  echo '{"units": [{"address": "10.200.1.30"}]}' >"$SEARCH_TMP/units.json"
  sim_start units "$SEARCH_TMP/units.json"
  assign_run "$SEARCH_TMP/out.txt" --mac 02564F000099 --ip 10.200.1.80 --mask 255.255.255.0
  lab_expect "no_ack: exit status" 1 "$ASSIGN_RC"
  lab_expect "no_ack: the word" "No unit acknowledged the settings sent to MAC 02564F000099." \
    "$(cat "$SEARCH_TMP/out.txt.err")"
}

assign_scenarios ack_only twins twins_text three_interfaces no_ack
