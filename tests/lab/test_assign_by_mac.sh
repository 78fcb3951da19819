#!/usr/bin/env bash
# lab-timeout: 90
# "Assign IP by MAC" from the command line (`volmctl assign-ip --mac`): a
# typed MAC reaches the one unit that has it, with no search before; DHCP
# sends the dialog's starting values; a MAC nobody has is broadcast, drawn no
# acknowledgement and fails. The same-subnet question: without --yes and
# without a terminal the command refuses (exit 3) and sends nothing; at a
# terminal the answer decides; with --yes it goes on. Input the dialog's
# rules refuse exits 2 and sends nothing, whichever way the unit is named.
set -euo pipefail
# shellcheck source=tests/lab/assign_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/assign_lib.sh"

# generic_lab CONFIG-JSON ADDR...: the PC at 10.200.1.1/24, namespace
# "units" owning ADDR, the simulator playing CONFIG.
generic_lab() {
  local config=$1
  shift
  lab_pc_addr 1
  lab_add_units_ns units 1 "$@"
  echo "$config" >"$SEARCH_TMP/units.json"
  sim_start units "$SEARCH_TMP/units.json"
}

TWO_UNITS='{"units": [{"address": "10.200.1.40", "preset": "generic"},
                      {"address": "10.200.1.41", "preset": "mota7"}]}'

# at_terminal OUT ANSWER ARGS...: runs `volmctl assign-ip ARGS` in the PC
# namespace on a pseudo-terminal and types ANSWER when it asks; everything
# it wrote goes to OUT. Sets ASSIGN_RC.
at_terminal() {
  local out=$1 answer=$2
  shift 2
  ASSIGN_RC=0
  lab_exec pc "$LAB_PYTHON" - "$answer" "$VOLMCTL" assign-ip "$@" >"$out" 2>&1 <<'EOF' ||
import os, pty, select, sys

answer, argv = sys.argv[1], sys.argv[2:]
pid, fd = pty.fork()
if pid == 0:
    os.execv(argv[0], argv)
seen, typed = b"", False
while select.select([fd], [], [], 30)[0]:
    try:
        data = os.read(fd, 4096)
    except OSError:  # the program has ended
        break
    if not data:
        break
    seen += data
    if not typed and b"[y/N] " in seen:
        os.write(fd, answer.encode() + b"\n")
        typed = True
_, status = os.waitpid(pid, 0)
sys.stdout.write(seen.decode("utf-8", "replace").replace("\r\n", "\n"))
sys.exit(os.waitstatus_to_exitcode(status))
EOF
    ASSIGN_RC=$?
}

# The MAC typed in lower case with separators; the other unit hears the
# broadcast too and stays.
scenario_typed() {
  generic_lab "$TWO_UNITS" 10.200.1.40 10.200.1.41 10.200.1.90
  assign_run "$SEARCH_TMP/out.json" --mac 02-56-4f-00-00-02 --ip 10.200.1.90 \
    --mask 255.255.255.0 --json
  lab_expect "typed: exit status" 0 "$ASSIGN_RC"
  lab_expect "typed: nothing on the error output" "" "$(cat "$SEARCH_TMP/out.json.err")"
  assign_json_load "$SEARCH_TMP/out.json"
  assign_expect_fields typed <<'EOF'
success           true
result            0
path              mac
acknowledgements  1
temporary_address null
settings.dhcp     false
settings.ip       10.200.1.90
found.ip          10.200.1.90
found.mac         02564F000002
found.status      1
EOF
  lab_expect "typed: no search before the broadcast" \
    "udp 10.200.1.1:51454 -> 255.255.255.255:51455 magic=0xF1CD cmd=0x0901 len=36 frame=ok units=2 module=mac-assign" \
    "$(sim_lines units udp | head -n 1)"
  lab_expect "typed: the broadcast names the typed MAC" \
    "mac-assign from=10.200.1.1:51454 mac=02564F000002 dhcp=0 ip=10.200.1.90 mask=255.255.255.0 gateway=0.0.0.0 units=2 matched=1" \
    "$(sim_lines units mac-assign)"
  lab_expect "typed: only that unit took settings, by MAC although it is a MOTA7" \
    "settings unit=u2 via=mac dhcp=0 ip=10.200.1.90 mask=255.255.255.0 gateway=0.0.0.0 address=10.200.1.90" \
    "$(sim_lines units settings)"
  assign_expect_moved typed 02564F000002 10.200.1.41 10.200.1.90 1
  lab_expect "typed: the other unit stays" 02564F000001 "${J[10.200.1.40:mac]-<absent>}"
}

# DHCP by MAC sends the dialog's starting fields (192.168.91.60/24) with the
# flag; no question is asked for an automatic address, so no --yes is needed.
scenario_dhcp() {
  generic_lab '{"units": [{"address": "10.200.1.42", "dhcp_address": "10.200.1.77"}]}' \
    10.200.1.42 10.200.1.77
  assign_run "$SEARCH_TMP/out.json" --mac 02564F000001 --dhcp --json
  lab_expect "dhcp: exit status" 0 "$ASSIGN_RC"
  lab_expect "dhcp: no question" "" "$(cat "$SEARCH_TMP/out.json.err")"
  assign_json_load "$SEARCH_TMP/out.json"
  assign_expect_fields dhcp <<'EOF'
success           true
acknowledgements  1
settings.dhcp     true
settings.ip       192.168.91.60
settings.mask     255.255.255.0
settings.gateway  0.0.0.0
found.ip          10.200.1.77
found.current.dhcp true
EOF
  lab_expect "dhcp: the broadcast" \
    "mac-assign from=10.200.1.1:51454 mac=02564F000001 dhcp=1 ip=192.168.91.60 mask=255.255.255.0 gateway=0.0.0.0 units=1 matched=1" \
    "$(sim_lines units mac-assign)"
}

# Refused three ways, then confirmed at a terminal.
scenario_question_mac() {
  generic_lab "$TWO_UNITS" 10.200.1.40 10.200.1.41 10.203.0.5
  local -a far=(--mac 02564F000001 --ip 10.203.0.5 --mask 255.255.0.0)
  assign_run "$SEARCH_TMP/out.json" "${far[@]}" --json
  lab_expect "question_mac, no terminal: exit status" 3 "$ASSIGN_RC"
  lab_expect "question_mac, no terminal: nothing on the output" "" "$(cat "$SEARCH_TMP/out.json")"
  lab_expect "question_mac, no terminal: the question and the refusal" \
    "Warning: $(assign_subnet_question 10.203.0.5)
volmctl: not confirmed; run again with --yes to go on" "$(cat "$SEARCH_TMP/out.json.err")"
  # Without a mask an address on none of the PC's subnets takes its class
  # default (255.255.0.0 for 172.x), and 172.20.0.0/16 is no subnet of the
  # PC's: the question again, and the mask taken is said.
  assign_run "$SEARCH_TMP/out.json" --mac 02564F000001 --ip 172.20.0.5 --json
  lab_expect "question_mac, class mask: exit status" 3 "$ASSIGN_RC"
  lab_expect "question_mac, class mask: the mask taken" \
    "volmctl: subnet mask 255.255.0.0 (by the address class)" \
    "$(head -n 1 "$SEARCH_TMP/out.json.err")"
  at_terminal "$SEARCH_TMP/tty-no.txt" n "${far[@]}"
  lab_expect "question_mac, answered n: exit status" 3 "$ASSIGN_RC"
  lab_expect_match "question_mac, answered n: asked" "Do you want to continue\?
Continue\? \[y/N\] n$" "$(cat "$SEARCH_TMP/tty-no.txt")"
  lab_expect "question_mac: nothing sent" "start units=2 udp-port=51455 tcp-port-offset=0" \
    "$(sim_lines units "")"
  at_terminal "$SEARCH_TMP/tty-yes.txt" y "${far[@]}"
  lab_expect "question_mac, answered y: exit status" 0 "$ASSIGN_RC"
  lab_expect_match "question_mac, answered y: asked" "Continue\? \[y/N\] y
" "$(cat "$SEARCH_TMP/tty-yes.txt")"
  # (a terminal also shows the busy notes between the two)
  lab_expect_match "question_mac, answered y: the unit moved" \
    "IP settings sent \(mac\)\.
Acknowledged by 1 unit\(s\)\.
Unit 02564F000001 is now at 10\.203\.0\.5 \(Unreachable!, [^)]+\)\.$" \
    "$(cat "$SEARCH_TMP/tty-yes.txt")"
  lab_expect "question_mac, answered y: the broadcast" \
    "mac-assign from=10.200.1.1:51454 mac=02564F000001 dhcp=0 ip=10.203.0.5 mask=255.255.0.0 gateway=0.0.0.0 units=2 matched=1" \
    "$(sim_lines units mac-assign)"
}

# The same for a unit named by its address: the search runs, then nothing
# else until --yes.
scenario_question_ip() {
  generic_lab '{"units": [{"address": "10.200.1.50", "preset": "ozu"}]}' 10.200.1.50 10.203.0.6
  assign_run "$SEARCH_TMP/out.json" 10.200.1.50 --ip 10.203.0.6 --mask 255.255.0.0 --json
  lab_expect "question_ip: exit status" 3 "$ASSIGN_RC"
  lab_expect "question_ip: nothing on the output" "" "$(cat "$SEARCH_TMP/out.json")"
  lab_expect_match "question_ip: the refusal" "not confirmed; run again with --yes" \
    "$(cat "$SEARCH_TMP/out.json.err")"
  sim_expect_only_searches question_ip units
  assign_run "$SEARCH_TMP/out.json" 10.200.1.50 --ip 10.203.0.6 --mask 255.255.0.0 --yes --json
  lab_expect "question_ip, --yes: exit status" 0 "$ASSIGN_RC"
  lab_expect "question_ip, --yes: no question" "" "$(cat "$SEARCH_TMP/out.json.err")"
  assign_json_load "$SEARCH_TMP/out.json"
  assign_expect_fields "question_ip, --yes" <<'EOF'
path          ozu
found.ip      10.203.0.6
found.status  3
EOF
  lab_expect "question_ip, --yes: the settings line" \
    'tcp-line unit=u1 at=10.200.1.50:10001 line="#NSwO00I0ACB0006MFFFF0000G00000000" answer="NSwO\n" fault=none' \
    "$(sim_lines units 'tcp-line unit=u1 at=10.200.1.50:10001 line="#NSwO')"
}

# Each refused input, by the dialog's rules (in their order) or as usage:
# exit 2, its message, nothing on the output. By MAC
# the rules run before anything is sent; by address after the search only.
# A third unit reports a host mask (255.255.255.255) as its own: asked for
# DHCP, the dialog still validates the fixed fields it starts from.
scenario_validation() {
  generic_lab '{"units": [{"address": "10.200.1.40", "preset": "generic"},
                         {"address": "10.200.1.41", "preset": "mota7"},
                         {"address": "10.200.1.43", "preset": "mota7",
                          "configured": {"ip": "10.200.1.43", "mask": "255.255.255.255"}}]}' \
    10.200.1.40 10.200.1.41 10.200.1.43
  local args message what
  local -a argv
  while IFS='|' read -r args message; do
    [ -n "$args" ] || continue
    read -r -a argv <<<"$args"
    what="validation [$args]"
    assign_run "$SEARCH_TMP/out.txt" "${argv[@]}"
    lab_expect "$what: exit status" 2 "$ASSIGN_RC"
    lab_expect "$what: nothing on the output" "" "$(cat "$SEARCH_TMP/out.txt")"
    lab_expect "$what: message" "$message" "$(head -n 1 "$SEARCH_TMP/out.txt.err")"
  done <<'EOF'
--mac 02564F000001 --ip 127.0.0.1|Warning: Invalid IP address.
--mac 02564F000001 --ip 10.200.1.0 --mask 255.255.255.0|Warning: Invalid IP address.
--mac 02564F000001 --ip 10.200.1.255 --mask 255.255.255.0|Warning: Invalid IP address.
--mac 02564F000001 --ip 224.0.0.1|Warning: Invalid IP address.
--mac 02564F000001 --ip 10.200.1.256 --mask 255.255.255.0|Warning: Invalid IP address.
--mac 02564F000001 --ip 172.16.1.1 --mask 255.0.0.0|Warning: Invalid subnet mask.
--mac 02564F000001 --ip 10.200.1.9 --mask 255.255.255.255|Warning: Invalid subnet mask.
--mac 02564F000001 --ip 10.200.1.9 --mask 255.255.0.255|Warning: Invalid subnet mask.
--mac 02564F000001 --ip 10.200.1.9 --mask 255.255.255.0 --gateway 10.200.1.255|Warning: Invalid Gateway address.
--mac 0011223344 --ip 10.200.1.9 --mask 255.255.255.0|Warning: Invalid MAC address.
--mac 000000000000 --ip 10.200.1.9 --mask 255.255.255.0|Warning: Invalid MAC address.
--mac 02564F00000G --ip 10.200.1.9 --mask 255.255.255.0|Warning: Invalid MAC address.
--mac 0011 --ip 127.0.0.1|Warning: Invalid IP address.
--mac 02564F000001|--dhcp or --ip is required
--mac 02564F000001 --dhcp --ip 10.200.1.9|--dhcp excludes --ip
10.200.1.40 --mac 02564F000001 --dhcp|IP excludes --mac
--ip 10.200.1.9 --mask 255.255.255.0|IP or --mac is required
EOF
  lab_expect "validation by MAC: nothing sent, not even a search" \
    "start units=3 udp-port=51455 tcp-port-offset=0" "$(sim_lines units "")"
  assign_run "$SEARCH_TMP/out.txt" 10.200.1.40 --ip 10.200.1.0 --mask 255.255.255.0
  lab_expect "validation by address: exit status and message" \
    "2 Warning: Invalid IP address." "$ASSIGN_RC $(cat "$SEARCH_TMP/out.txt.err")"
  assign_run "$SEARCH_TMP/out.txt" 10.200.1.43 --dhcp
  lab_expect "validation of the fields DHCP leaves alone: exit status and message" \
    "2 Warning: Invalid subnet mask." "$ASSIGN_RC $(cat "$SEARCH_TMP/out.txt.err")"
  assign_run "$SEARCH_TMP/out.txt" 10.200.1.99 --ip 10.200.1.91 --mask 255.255.255.0
  lab_expect "no unit at the address: exit status and message" \
    "1 volmctl: no unit found at 10.200.1.99" "$ASSIGN_RC $(cat "$SEARCH_TMP/out.txt.err")"
  lab_expect "validation by address: three searches" 3 "$(sim_count units "udp ")"
  sim_expect_only_searches "validation by address" units
}

# A MAC no unit has: broadcast, not acknowledged, not found; human output.
scenario_unknown_mac() {
  generic_lab "$TWO_UNITS" 10.200.1.40 10.200.1.41
  assign_run "$SEARCH_TMP/out.txt" --mac 02:56:4F:00:00:99 --ip 10.200.1.92 \
    --mask 255.255.255.0
  lab_expect "unknown_mac: exit status" 1 "$ASSIGN_RC"
  lab_expect "unknown_mac: what the command tells" "IP settings sent (mac).
Acknowledged by 0 unit(s).
Unit 02564F000099 was not found by a new search." "$(cat "$SEARCH_TMP/out.txt")"
  lab_expect "unknown_mac: the broadcast, matched by none" \
    "mac-assign from=10.200.1.1:51454 mac=02564F000099 dhcp=0 ip=10.200.1.92 mask=255.255.255.0 gateway=0.0.0.0 units=2 matched=0" \
    "$(sim_lines units mac-assign)"
  lab_expect "unknown_mac: no acknowledgement, no settings" "0 0" \
    "$(sim_lines units reply | grep -c ' cmd=0x0901 ' || true) $(sim_count units settings)"
}

assign_scenarios typed dhcp question_mac question_ip validation unknown_mac
