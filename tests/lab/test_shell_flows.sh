#!/usr/bin/env bash
# lab-timeout: 150
# The desktop program's shell driven through a scripted window (shell_flow)
# against simulated units, one lab per scenario, side by side. Each scenario
# compares what the user would see (busy notes, dialogs, boxes, rows, the
# web page opened, the searches posted) and what the units were sent:
# - the first show searches once, selects row 0 and explains it;
# - Assign IP on an unreachable OEM-tagged unit: the question names the
#   address, temporary address by MAC, then the settings over TCP, then a
#   new search that selects the unit again by its MAC and says where it is;
# - Assign IP cancelled: nothing sent, no search;
# - serial settings of every family, each read under its busy note; a read
#   that failed asks before the dialog; a write failing with "Timeout.";
# - "Configure VQK6310": the question, the dialog's start values, the write,
#   the serial follow-up, the search and the web page;
# - a BRASK-KVELO unit refused.
set -euo pipefail
# shellcheck source=tests/lab/unit_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/unit_lib.sh"

SEARCHING="busy open (Message): Searching devices. Please, wait...
busy close"
READING="busy open (Message): Reading serial settings. Please, wait...
busy close"

# flow OUT ACTION...: shell_flow ACTION... in the PC namespace, its
# transcript in OUT.
flow() {
  local out=$1
  shift
  lab_exec pc "$VOLM_BINARY_DIR/shell_flow" "$@" </dev/null >"$out" 2>"$out.err" ||
    lab__fail "shell_flow ended with $?: $(cat "$out.err")"
}

scenario_first_show() {
  lab_pc_addr 1
  lab_add_units_ns units 1 10.200.1.20 10.200.1.21 10.201.1.22
  cat >"$SEARCH_TMP/units.json" <<'END'
{"units": [
  {"address": "10.200.1.21", "preset": "generic", "mac": "001A2B3C4D02", "busy": [1, 1]},
  {"address": "10.200.1.20", "preset": "generic", "mac": "001A2B3C4D01", "dhcp": true},
  {"address": "10.201.1.22", "preset": "generic", "mac": "001A2B3C4D03"}]}
END
  sim_start units "$SEARCH_TMP/units.json"
  flow "$SEARCH_TMP/t" show state show select 10.200.1.21 state select 10.201.1.22 state
  local rows="row 1 | 10.200.1.20 | 001A2B3C4D01 | VOLM-G1 (SN:SN000002) | Online, DHCP
row 2 | 10.200.1.21 | 001A2B3C4D02 | VOLM-G1 (SN:SN000001) | Used, Static IP
row 3 | 10.201.1.22 | 001A2B3C4D03 | VOLM-G1 (SN:SN000003) | Unreachable!, Static IP (red)"
  lab_expect "first show: one search, row 0 selected and explained; the second show quiet" \
    "post 1201
$SEARCHING
rows 3
select 0
pane: Device is online.
status: Found: 3
enabled: assign-ip serial web
$rows
selected 10.200.1.21
pane: Device is in use and any configuration is not allowed.
status: Found: 3
enabled: web
$rows
selected 10.201.1.22
pane: Device is unreachable! IP configuration is invalid. Device network should be the same as PC network.\r\nAssign correct IP address and subnet mask to match PC network.
status: Found: 3
enabled: assign-ip web
$rows" "$(cat "$SEARCH_TMP/t")"
  lab_expect "first show: the units were asked once" 1 "$(sim_search_requests units | wc -l)"
}

# The unit sits on a foreign subnet and is given an address outside the PC's
# network too: first .254 of the PC's network by MAC (nothing answers a ping
# there), then the settings line over TCP at .254.
scenario_assign_unreachable() {
  lab_pc_addr 1
  # A second unit sorts before the moved one: row 1 is selected again by
  # the MAC, never row 0.
  lab_add_units_ns units 1 10.201.1.20 10.200.1.254 10.202.1.7 10.200.1.5
  no_echo_answers units
  cat >"$SEARCH_TMP/units.json" <<'END'
{"units": [{"address": "10.201.1.20", "preset": "ozu", "mac": "001A2B3C4D5E"},
           {"address": "10.200.1.5", "preset": "generic", "mac": "001A2B3C4D01"}]}
END
  sim_start units "$SEARCH_TMP/units.json"
  flow "$SEARCH_TMP/t" show select 10.201.1.20 assign address=10.202.1.7,mask=255.255.255.0 \
    answer ok cmd 1202 state
  lab_expect "assign: what the user sees" "post 1201
$SEARCHING
rows 2
select 0
selected 10.201.1.20
dialog Assign IP: 10.201.1.20, OZU-LINK-Z1: fixed 10.201.1.20 255.255.255.0 0.0.0.0
box Warning [warning ok-cancel default-second]: The address you entered (10.202.1.7) is not on the same subnet as this PC.\nDevice can become actually unreachable.\nDo you want to continue? -> ok
busy open (Message): Assigning IP. Please, wait...
busy close
post 1201
$SEARCHING
rows 2
select 1
pane: IP settings sent. OZU-LINK-Z1 (MAC 001A2B3C4D5E) is now at 10.202.1.7, but cannot be reached from this PC.
status: Found: 2
enabled: assign-ip web
row 1 | 10.200.1.5 | 001A2B3C4D01 | VOLM-G1 (SN:SN000002) | Online, Static IP
row 2 | 10.202.1.7 | 001A2B3C4D5E | VOLM-Z1 (SN:SN000001) | Unreachable!, Static IP (red)" \
    "$(cat "$SEARCH_TMP/t")"
  lab_expect "assign: the temporary address by MAC" \
    "mac-assign from=10.200.1.1:51454 mac=001A2B3C4D5E dhcp=0 ip=10.200.1.254 mask=255.255.255.0 gateway=0.0.0.0 units=2 matched=1" \
    "$(sim_lines units mac-assign)"
  lab_expect "assign: the final settings over TCP at the temporary address" \
    'tcp-line unit=u1 at=10.200.1.254:10001 line="#DTr" answer="DTr\n" fault=none
tcp-line unit=u1 at=10.200.1.254:10001 line="#NSwO00I0ACA0107MFFFFFF00G00000000" answer="NSwO\n" fault=none' \
    "$(sim_lines units tcp-line)"
  lab_expect "assign: the unit's moves" "move unit=u1 from=10.201.1.20 to=10.200.1.254
move unit=u1 from=10.200.1.254 to=10.202.1.7" "$(sim_lines units move)"
  lab_expect "assign: one ping, at .254" 1 "$(icmp_echoes_in units)"
}

scenario_assign_cancel() {
  one_unit 10.200.1.20 '"preset": "generic"'
  flow "$SEARCH_TMP/t" show assign-cancel cmd 1202 assign-cancel cmd 1203
  lab_expect "cancel: the dialogs, nothing after them" "post 1201
$SEARCHING
rows 1
select 0
dialog Assign IP: 10.200.1.20, KVELO5-GW-G1: fixed 10.200.1.20 255.255.255.0 0.0.0.0
dialog Assign IP by MAC: automatic 192.168.91.60 255.255.255.0 0.0.0.0 by MAC" "$(cat "$SEARCH_TMP/t")"
  sim_expect_only_searches cancel units
  lab_expect "cancel: no second search" 1 "$(sim_search_requests units | wc -l)"
}

scenario_serial() {
  lab_pc_addr 1
  lab_add_units_ns units 1 10.200.1.20 10.200.1.21 10.200.1.22 10.200.1.23 10.200.1.24 10.200.1.25
  cat >"$SEARCH_TMP/units.json" <<'END'
{"units": [
  {"address": "10.200.1.20", "preset": "generic"},
  {"address": "10.200.1.21", "preset": "mota7"},
  {"address": "10.200.1.22", "preset": "motu7"},
  {"address": "10.200.1.23", "preset": "ozu", "dip_baud_code": 3},
  {"address": "10.200.1.24", "preset": "plx4"},
  {"address": "10.200.1.25", "preset": "mota7", "faults": ["tcp_silent"]}]}
END
  sim_start units "$SEARCH_TMP/units.json"
  flow "$SEARCH_TMP/t" show \
    serial baud=9600,data=7,parity=1 cmd 1204 \
    select 10.200.1.21 serial baud=460800 cmd 1204 \
    select 10.200.1.22 cmd 1204 select 10.200.1.23 cmd 1204 select 10.200.1.24 cmd 1204 \
    select 10.200.1.25 answer cancel cmd 1204 \
    select 10.200.1.25 answer ok serial baud=230400 cmd 1204
  local writing="busy open (Message): Configure serial settings. Please, wait...
busy close"
  # Each successful write is followed by a search that selects the unit
  # again; the silent MOTA7 unit cannot be read, which is asked about first.
  lab_expect "serial: every family" "post 1201
$SEARCHING
rows 6
select 0
$READING
dialog Serial configuration: 10.200.1.20, KVELO5-GW-G1: marker 0 baud index 7 format 0
serial start: rates 1200 2400 4800 9600 19200 38400 57600 115200 230400 460800 921600 | selected 7 | format lists enabled 0/0/0
$writing
post 1201
$SEARCHING
rows 6
select 0
selected 10.200.1.21
$READING
dialog Serial configuration: 10.200.1.21, MOTA7-GW-A1: marker 2 baud index 7 format 0
serial start: rates 115200 230400 460800 921600 | selected 0 | format lists disabled 0/0/0
$writing
post 1201
$SEARCHING
rows 6
select 1
selected 10.200.1.22
$READING
box Warning [warning ok]: Device MOTU7-GW-U1 is configured to baudrate 115200.\r\nTo change baudrate set DIP-switch and restart unit:\r\n 57600  - DIP1=OFF\r\n 115200 - DIP1=ON
selected 10.200.1.23
$READING
box Warning [warning ok]: Device OZU-LINK-Z1 is configured to baudrate 460800.\r\nTo change baudrate set DIP-switch and restart unit:\r\n 57600  - DIP1=OFF, DIP2=OFF\r\n 115200 - DIP1=ON, DIP2=OFF\r\n 230400 - DIP1=OFF, DIP2=ON\r\n 460800 - DIP1=ON, DIP2=ON
selected 10.200.1.24
$READING
box Message [none ok]: Pump PLX4100 has fixed baudrate 115200. No change is available!
selected 10.200.1.25
$READING
box Warning [warning ok-cancel default-second]: The serial settings could not be read from the unit. Timeout.\nThe dialog would show default values (115200 baud, 8 data bits, no parity, 1 stop bit), not the unit's own settings, and OK would write them.\nOpen the dialog anyway? -> cancel
selected 10.200.1.25
$READING
box Warning [warning ok-cancel default-second]: The serial settings could not be read from the unit. Timeout.\nThe dialog would show default values (115200 baud, 8 data bits, no parity, 1 stop bit), not the unit's own settings, and OK would write them.\nOpen the dialog anyway? -> ok
dialog Serial configuration: 10.200.1.25, MOTA7-GW-A1: marker 2 baud index 7 format 0
serial start: rates 115200 230400 460800 921600 | selected 0 | format lists disabled 0/0/0
$writing
box Error [error ok]: Configuration of serial settings failed! Timeout." "$(cat "$SEARCH_TMP/t")"
  lab_expect "serial: 9600 7E1 taken over UDP" "serial-record unit=u1 via=udp record=00031100" \
    "$(sim_lines units serial-record)"
  lab_expect "serial: the MOTA7 unit read and set in dev frames" \
    "cmd=0x0000 answer-cmd=0x0000
cmd=0x0024 answer-cmd=0x0024
cmd=0x0000 answer-cmd=0x0000
cmd=0x0025 answer-cmd=0x0025" \
    "$(sim_lines units 'tcp-frame unit=u2 ' | sed -E 's/.* (cmd=[^ ]+) .* (answer-cmd=[^ ]+) .*/\1 \2/')"
  lab_expect "serial: the DIP-switch and PLX4 units were not written" 0 \
    "$(sim_lines units '' | grep -cE '^(tcp-line unit=u[345] .*#BSw|tcp-frame unit=u[345] .*cmd=0x0025)' || true)"
}

scenario_vqk6310() {
  one_unit 10.200.1.20 '"preset": "ozu", "restart_ms": 300, "module_firmware": 637,
    "module_fw_date": "2019-03-05"'
  flow "$SEARCH_TMP/t" show answer no cmd 1221 answer yes info "" cmd 1221 state
  local question="box Warning [warning yes-no default-second]: Current device will reconfigure device info after startup!\nDo you wan't to continue anyway?"
  lab_expect "vqk6310: question, dialog, write, follow-up, web page, search" "post 1201
$SEARCHING
rows 1
select 0
$question -> no
$question -> yes
dialog Configure VQK6310: 10.200.1.20, OZU-LINK-Z1 (OK also resets the serial line to 9600 8N1)
info start: oem=VQK6310 name=VQK6310 model=TW9 serial=SN000001 firmware=637 date=05.03.2019 sdata=
busy open (Message): Configure device info. Please, wait...
busy update: Configure serial settings. Please, wait...
busy close
post 1201
open http://10.200.1.20
$SEARCHING
rows 1
select 0
pane: Device info written. VQK6310-TW9 (MAC 02564F000001) is now at 10.200.1.20, online.
status: Found: 1
enabled: assign-ip serial web
row 1 | 10.200.1.20 | 02564F000001 | VQK6310-TW9 (SN:SN000001) | Online, Static IP" "$(cat "$SEARCH_TMP/t")"
  lab_expect "vqk6310: the identity taken" \
    'identity unit=u1 via=http applied=yes device_name="VQK6310" model="TW9" oem_name="VQK6310" serial_number="SN000001" firmware=1591 fw_date=2019-03-05 sdata=""' \
    "$(sim_lines units identity)"
  lab_expect "vqk6310: then 9600 8N1 over UDP" "serial-record unit=u1 via=udp record=00030000" \
    "$(sim_lines units serial-record)"
  lab_expect "vqk6310: searched at the start and after the write" 2 \
    "$(sim_search_requests units | wc -l)"
}

scenario_brask() {
  one_unit 10.200.1.20 '"preset": "brask_kvelo"'
  flow "$SEARCH_TMP/t" show cmd 1211 cmd 1221
  lab_expect "brask: both commands refused" "post 1201
$SEARCHING
rows 1
select 0
box Error [error ok]: Configuration is not allowed for this unit!
box Error [error ok]: Configuration is not allowed for this unit!" "$(cat "$SEARCH_TMP/t")"
  lab_expect "brask: nothing sent" 0 "$(sim_count units http)"
}

if [ $# -gt 0 ]; then assign_scenarios "$@"; else assign_scenarios first_show assign_unreachable assign_cancel serial vqk6310 brask; fi
