#!/usr/bin/env bash
# lab-timeout: 60
# Units of every family with every status, found by `volmctl search` in the
# lab: the JSON fields of each unit, the human table and its closing line,
# the sort order of the addresses, and the connection tests the status comes
# from (the simulator's log shows which ports were tried).
set -euo pipefail
# shellcheck source=tests/lab/search_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/search_lib.sh"
search_lib_init

lab_pc_addr 1 # pc0 = 10.200.1.1/24
lab_add_units_ns units 1 "$(lab_addr 1 9)" "$(lab_addr 1 10)/31" "$(lab_addr 1 12)/30" \
  "$(lab_foreign_addr 1 20)/31"

# .9   online, its own MAC, identity, masks and serial settings
# .10  in use: refuses 10001, accepts 10011; DHCP without current address
# .11  in use: accepts 10001 with both busy flags set
# .12  online although busy_a is set (busy_b is not); configured elsewhere
# .13  unreachable: refuses both ports
# .14  family of another product: never listed by the default filter
# 10.201.1.20/21: on a subnet the PC has no route to, heard by broadcast only
cat >"$SEARCH_TMP/units.json" <<'EOF'
{"units": [
  {"address": "10.200.1.9", "preset": "generic", "mac": "00:1A:2B:3C:4D:5E",
   "ident": {"oem_name": "ACME", "serial_number": "AB123456"},
   "configured": {"ip": "10.200.1.9", "mask": "255.255.0.0", "gateway": "10.200.1.254"},
   "serial": [0, 3, 2, 0]},
  {"address": "10.200.1.10", "preset": "mota7", "tcp": "10011", "dhcp": true},
  {"address": "10.200.1.11", "preset": "motu7", "busy": [1, 1]},
  {"address": "10.200.1.12", "preset": "plx4", "busy": [1, 0],
   "configured": {"ip": "192.168.5.5", "mask": "255.255.255.0", "gateway": "192.168.5.1"}},
  {"address": "10.200.1.13", "preset": "brask_kvelo", "tcp": "none"},
  {"address": "10.200.1.14", "family": "XKVELO5"},
  {"address": "10.201.1.20", "preset": "ozu"},
  {"address": "10.201.1.21", "family": "KVELO", "ident": {"device_name": "KVELO-OLD"},
   "dhcp": true, "current": {"dhcp": true, "ip": "10.201.1.21", "mask": "255.255.255.0",
                             "gateway": "10.201.1.1"}}
]}
EOF
sim_start units "$SEARCH_TMP/units.json"

echo "== JSON"
search_run "$SEARCH_TMP/all.json" --json
lab_expect "exit status" 0 "$SEARCH_RC"
lab_expect "nothing on the error output" "" "$(cat "$SEARCH_TMP/all.json.err")"
json_load "$SEARCH_TMP/all.json"
lab_expect "units found" 7 "${J[count]}"
lab_expect "sorted by address text: .10 before .9" \
  "10.200.1.10 10.200.1.11 10.200.1.12 10.200.1.13 10.200.1.9 10.201.1.20 10.201.1.21" \
  "${J[order]}"
json_expect_fields <<'EOF'
10.200.1.9   status              1
10.200.1.9   status_text         Online
10.200.1.9   index               5
10.200.1.9   mac                 001A2B3C4D5E
10.200.1.9   id                  ACME-G1 (SN:AB123456)
10.200.1.9   name                KVELO5-GW-G1
10.200.1.9   family              KVELO5
10.200.1.9   firmware            512
10.200.1.9   dhcp                false
10.200.1.9   local_addr          10.200.1.1
10.200.1.9   configured.ip       10.200.1.9
10.200.1.9   configured.mask     255.255.0.0
10.200.1.9   configured.gateway  10.200.1.254
10.200.1.9   current.dhcp        false
10.200.1.9   current.ip          10.200.1.9
10.200.1.9   current.mask        255.255.0.0
10.200.1.9   current.gateway     10.200.1.254
10.200.1.9   serial.baud_index   3
10.200.1.9   serial.baud         9600
10.200.1.9   serial.format       2
10.200.1.10  status              2
10.200.1.10  status_text         Used
10.200.1.10  index               1
10.200.1.10  name                MOTA7-GW-A1
10.200.1.10  id                  VOLM-A1 (SN:SN000002)
10.200.1.10  mac                 02564F000002
10.200.1.10  dhcp                true
10.200.1.10  current.dhcp        true
10.200.1.10  current.ip          192.168.91.60
10.200.1.10  current.mask        255.255.255.0
10.200.1.10  current.gateway     0.0.0.0
10.200.1.10  configured.ip       10.200.1.10
10.200.1.10  serial.baud         115200
10.200.1.11  status              2
10.200.1.11  status_text         Used
10.200.1.11  name                MOTU7-GW-U1
10.200.1.12  status              1
10.200.1.12  status_text         Online
10.200.1.12  name                PLX4100-P4
10.200.1.12  firmware            637
10.200.1.12  configured.ip       192.168.5.5
10.200.1.12  configured.gateway  192.168.5.1
10.200.1.12  current.ip          192.168.5.5
10.200.1.13  status              3
10.200.1.13  status_text         Unreachable!
10.200.1.13  name                BRASK-KVELO-BK
10.200.1.14  listed              <absent>
10.201.1.20  status              3
10.201.1.20  status_text         Unreachable!
10.201.1.20  name                OZU-LINK-Z1
10.201.1.20  id                  VOLM-Z1 (SN:SN000007)
10.201.1.20  dhcp                false
10.201.1.21  status              3
10.201.1.21  family              KVELO
10.201.1.21  name                KVELO-OLD-G1
10.201.1.21  dhcp                true
10.201.1.21  current.dhcp        true
10.201.1.21  current.ip          10.201.1.21
10.201.1.21  current.gateway     10.201.1.1
10.201.1.21  local_addr          10.200.1.1
EOF

echo "== connection tests behind the statuses"
# Each reachable unit was tried on 10001 first and on 10011 only when 10001
# failed; the units on the foreign subnet cannot be connected to at all.
accepted() {
  grep -o "^tcp-accept $1:[0-9]*" "$SEARCH_TMP/units.log" | sed 's/.*://' | sort -u |
    tr '\n' ' ' | sed 's/ $//'
}
while read -r unit ports; do
  lab_expect "ports accepted from $unit" "$ports" "$(accepted "$unit")"
done <<'EOF'
10.200.1.9 10001
10.200.1.10 10011
10.200.1.11 10001
10.200.1.12 10001
10.200.1.13
10.201.1.20
10.201.1.21
EOF
lab_expect "one search request: 12 bytes from port 51454 to the broadcast port" \
  "10.200.1.1:51454 -> 255.255.255.255:51455 len=12 frame=ok" "$(sim_search_requests units)"

echo "== table"
search_run "$SEARCH_TMP/all.txt"
lab_expect "exit status" 0 "$SEARCH_RC"
lab_expect "header" "Device | IP | MAC | ID | Note" \
  "$(head -n 1 "$SEARCH_TMP/all.txt" | sed -E 's/  +/ | /g')"
while read -r ip row; do
  lab_expect "row of $ip" "$row" "$(search_table_row "$SEARCH_TMP/all.txt" "$ip")"
done <<'EOF'
10.200.1.10 1 | 10.200.1.10 | 02564F000002 | VOLM-A1 (SN:SN000002) | Used, DHCP
10.200.1.11 2 | 10.200.1.11 | 02564F000003 | VOLM-U1 (SN:SN000003) | Used, Static IP
10.200.1.12 3 | 10.200.1.12 | 02564F000004 | VOLM-P4 (SN:SN000004) | Online, Static IP
10.200.1.13 4 | 10.200.1.13 | 02564F000005 | VOLM-BK (SN:SN000005) | Unreachable!, Static IP
10.200.1.9 5 | 10.200.1.9 | 001A2B3C4D5E | ACME-G1 (SN:AB123456) | Online, Static IP
10.201.1.20 6 | 10.201.1.20 | 02564F000007 | VOLM-Z1 (SN:SN000007) | Unreachable!, Static IP
10.201.1.21 7 | 10.201.1.21 | 02564F000008 | VOLM-G1 (SN:SN000008) | Unreachable!, DHCP
EOF
lab_expect "rows and the closing line" 9 "$(wc -l <"$SEARCH_TMP/all.txt")"
lab_expect "closing line" "Found 7 device(s)." "$(tail -n 1 "$SEARCH_TMP/all.txt")"

lab_summary
