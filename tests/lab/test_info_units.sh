#!/usr/bin/env bash
# lab-timeout: 120
# `volmctl info get|set|vqk6310` against simulated units, one lab per
# scenario, side by side: an identity written through the restart and the
# second login (the simulator's log proves the order and the pause), every
# full-width text coming back whole; the identical identity costing one GET
# only; a unit that never comes back getting two logins 1000 ms apart
# (the first, refused, waits out its 3000 ms connect time-out before that);
# "Configure VQK6310" asking the family's question, turning firmware 637
# into 0x637 and following up with 9600 baud; a BRASK-KVELO unit refused.
set -euo pipefail
# shellcheck source=tests/lab/unit_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/unit_lib.sh"

QUESTION="Warning: Current device will reconfigure device info after startup!
Do you wan't to continue anyway?"

WRITE_TRACE="GET 0xE900 login=no answer=ok
POST 0xE8A1 login=yes answer=ok
POST 0xE8EF login=yes answer=ok
POST 0xE8A1 login=yes answer=ok
POST 0xE811 login=yes answer=ok
POST 0xE8A1 login=no answer=ok"

scenario_write() {
  one_unit 10.200.1.20 '"preset": "generic", "restart_ms": 400'
  ctl_run "$SEARCH_TMP/get.json" info get 10.200.1.20 --json
  lab_expect "get: exit status" 0 "$CTL_RC"
  assign_json_load "$SEARCH_TMP/get.json"
  assign_expect_fields get <<'END'
operation                get
success                  true
access                   allowed
identity.device_name     KVELO5-GW
identity.model           G1
identity.oem_name        VOLM
identity.serial_number   SN000001
identity.firmware        200
identity.firmware_date   01.05.2024
identity.sdata
found.ip                 10.200.1.20
END
  lab_expect "get: one GET of the unit's info block" "GET 0xE900 login=no answer=ok" \
    "$(http_trace units u1)"

  ctl_run "$SEARCH_TMP/set.json" info set 10.200.1.20 --device-name ABCDEFGHIJKLMNOP \
    --model WXYZ --oem-name 0123456789abcdef --serial-number 87654321 --firmware 1a2b \
    --date 07.04.2021 --sdata SDATA-12CHAR --json
  lab_expect "set: exit status" 0 "$CTL_RC"
  assign_json_load "$SEARCH_TMP/set.json"
  assign_expect_fields set <<'END'
success                  true
write.result             0
follow_up                null
identity.firmware        1A2B
identity.firmware_value  6699
web_page                 http://10.200.1.20
found.ip                 10.200.1.20
found.device_name        ABCDEFGHIJKLMNOP
found.model              WXYZ
found.oem_name           0123456789abcdef
found.serial_number      87654321
found.firmware           6699
END
  lab_expect "set: read, login, restart, login, identity, logout" "$WRITE_TRACE" \
    "$(http_trace units u1 | tail -n +2)"
  lab_expect "set: the unit restarted and came back before the second login" \
    "POST 0xE8EF
restart unit=u1 silent_ms=400
back unit=u1 address=10.200.1.20
POST 0xE8A1" \
    "$(sim_lines units "" | grep -E '^(http unit=u1 .*(0xE8EF|0xE8A1)|restart |back )' |
      sed -E 's/^http .* method=([^ ]+) block=([^ ]+) .*/\1 \2/' | sed -n '2,5p')"
  local restarted relogged
  restarted=$(sim_time units 'block=0xE8EF')
  relogged=$(sim_time units 'method=POST block=0xE8A1 .* login=yes' 2)
  lab_expect "set: the second login waited out the 1500 ms pause" yes \
    "$([ $((relogged - restarted)) -ge 1450 ] && echo yes || echo "no ($((relogged - restarted)) ms)")"
  lab_expect "set: every byte of every full field taken" \
    'identity unit=u1 via=http applied=yes device_name="ABCDEFGHIJKLMNOP" model="WXYZ" oem_name="0123456789abcdef" serial_number="87654321" firmware=6699 fw_date=2021-04-07 sdata="SDATA-12CHAR"' \
    "$(sim_lines units identity)"

  ctl_run "$SEARCH_TMP/get2.txt" info get 10.200.1.20
  lab_expect "get: the full fields read back whole" "OEM name:      0123456789abcdef
Device name:   ABCDEFGHIJKLMNOP
Model:         WXYZ
Serial number: 87654321
Firmware:      1A2B
Firmware date: 07.04.2021
SDATA:         SDATA-12CHAR
Unit 02564F000001 is at 10.200.1.20 (Online, Static IP)." "$(cat "$SEARCH_TMP/get2.txt")"

  local before
  before=$(sim_count units http)
  ctl_run "$SEARCH_TMP/same.json" info set 10.200.1.20 --json
  lab_expect "identical identity: exit status" 0 "$CTL_RC"
  lab_expect "identical identity: one GET and nothing else" "GET 0xE900 login=no answer=ok" \
    "$(http_trace units u1 | tail -n +$((before + 1)))"
  lab_expect "identical identity: no restart" 1 "$(sim_count units restart)"
}

# Connection attempts (SYN) that reach the unit namespace, with the time
# they arrived: "<ms> <port>" per line. Refused ones never show in the
# simulator's log, so they are counted on the wire.
write_syn_capture() {
  cat >"$SEARCH_TMP/syn_capture.py" <<'END'
import socket, struct, sys, time

s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.ntohs(0x0003))
s.bind((sys.argv[1], 0))
print("ready", flush=True)
while True:
    frame, addr = s.recvfrom(65535)
    if addr[2] == socket.PACKET_OUTGOING or len(frame) < 34:
        continue
    if struct.unpack("!H", frame[12:14])[0] != 0x0800 or frame[23] != 6:
        continue
    tcp = frame[14 + (frame[14] & 0x0F) * 4:]
    if len(tcp) < 14:
        continue
    flags = tcp[13]
    if flags & 0x02 and not flags & 0x10:
        print("%d %d" % (time.monotonic() * 1000, struct.unpack("!H", tcp[2:4])[0]), flush=True)
END
}

scenario_never_back() {
  one_unit 10.200.1.20 '"preset": "generic", "restart_ms": 600000'
  write_syn_capture
  lab_spawn units "$SEARCH_TMP/syn.out" "$LAB_PYTHON" "$SEARCH_TMP/syn_capture.py" seg1
  local tries
  for ((tries = 0; tries < 250; tries++)); do
    grep -q ready "$SEARCH_TMP/syn.out" 2>/dev/null && break
    sleep 0.02
  done
  ctl_run "$SEARCH_TMP/set.json" info set 10.200.1.20 --model NB --json
  lab_expect "exit status" 1 "$CTL_RC"
  assign_json_load "$SEARCH_TMP/set.json"
  assign_expect_fields never-back <<'END'
success            false
write.result       2
write.result_text  Connection failed.
message            Operation failed!
web_page           null
found              null
END
  lab_expect "the unit took the restart and nothing after it" \
    "GET 0xE900 login=no answer=ok
POST 0xE8A1 login=yes answer=ok
POST 0xE8EF login=yes answer=ok" "$(http_trace units u1)"
  lab_expect "it never came back" 0 "$(sim_count units back)"

  local -a web=()
  mapfile -t web < <(awk '$2 == 80 { print $1 }' "$SEARCH_TMP/syn.out")
  lab_expect "connections to port 80: GET, login, restart, two logins" 5 "${#web[@]}"
  if [ "${#web[@]}" -eq 5 ]; then
    # A refused connect waits out its whole time-out (3000 ms for a block
    # request, 100 ms for a probe), as the program's connect does.
    local waited=$((web[3] - web[2])) apart=$((web[4] - web[3])) probes
    lab_expect "first login after the 1500 ms pause and the 5000 ms probe window" yes \
      "$([ "$waited" -ge 6450 ] && [ "$waited" -le 7000 ] && echo yes || echo "no ($waited ms)")"
    lab_expect "second login 1000 ms after the first gave up" yes \
      "$([ "$apart" -ge 3950 ] && [ "$apart" -le 4400 ] && echo yes || echo "no ($apart ms)")"
    probes=$(awk -v from="${web[2]}" -v to="${web[3]}" '$2 == 10001 && $1 > from && $1 < to {
        if (n++) { gap = $1 - last; if (gap < 330 || gap > 450) bad++ }
        last = $1
      } END { print n + 0, bad + 0 }' "$SEARCH_TMP/syn.out")
    lab_expect "port 10001 probed about every 350 ms meanwhile (probes, odd gaps)" yes \
      "$(read -r n bad <<<"$probes"; [ "$n" -ge 13 ] && [ "$n" -le 16 ] && [ "$bad" -eq 0 ] &&
        echo yes || echo "no ($probes)")"
  fi
}

scenario_vqk6310() {
  one_unit 10.200.1.20 '"preset": "ozu", "restart_ms": 300, "module_firmware": 637,
    "module_fw_date": "2019-03-05"'
  ctl_run "$SEARCH_TMP/asked.txt" info vqk6310 10.200.1.20
  lab_expect "unanswered: exit status" 3 "$CTL_RC"
  lab_expect "unanswered: the family's question" "$QUESTION
volmctl: not confirmed; run again with --yes to go on" "$(cat "$SEARCH_TMP/asked.txt.err")"
  lab_expect "unanswered: nothing sent" 0 "$(sim_count units http)"

  ctl_run "$SEARCH_TMP/vqk.json" info vqk6310 10.200.1.20 --yes --json
  lab_expect "--yes: exit status" 0 "$CTL_RC"
  assign_json_load "$SEARCH_TMP/vqk.json"
  assign_expect_fields vqk6310 <<'END'
operation                vqk6310
success                  true
access                   confirm_first
identity.device_name     VQK6310
identity.model           TW9
identity.oem_name        VQK6310
identity.firmware        637
identity.firmware_value  1591
identity.firmware_date   05.03.2019
identity.sdata
write.result             0
follow_up.attempted      true
follow_up.result         0
follow_up.baud           9600
web_page                 http://10.200.1.20
found.device_name        VQK6310
found.model              TW9
found.firmware           1591
found.serial.baud        9600
found.serial.format      0
END
  lab_expect "--yes: the identity written through the restart" "$WRITE_TRACE" \
    "$(http_trace units u1)"
  lab_expect "--yes: the VQK6310 identity taken" \
    'identity unit=u1 via=http applied=yes device_name="VQK6310" model="TW9" oem_name="VQK6310" serial_number="SN000001" firmware=1591 fw_date=2019-03-05 sdata=""' \
    "$(sim_lines units identity)"
  lab_expect "--yes: then 9600 8N1 over UDP" \
    "cmd=0x0912 answer-cmd=0x0912 record=00070000
cmd=0x0913 answer-cmd=0x0913 record=00030000" \
    "$(sim_lines units "serial unit=u1 " |
      sed -E 's/.* (cmd=[^ ]+) len=[0-9]+ (answer-cmd=[^ ]+) answer-len=[0-9]+ (record=[^ ]+) .*/\1 \2 \3/')"
  local written serial
  written=$(sim_time units '^identity ')
  serial=$(sim_time units '^serial .*cmd=0x0912')
  lab_expect "--yes: the serial follow-up after its 1200 ms pause" yes \
    "$([ $((serial - written)) -ge 1150 ] && echo yes || echo "no ($((serial - written)) ms)")"
}

scenario_brask() {
  one_unit 10.200.1.20 '"preset": "brask_kvelo"'
  ctl_run "$SEARCH_TMP/set.txt" info set 10.200.1.20 --model X --yes
  lab_expect "set: exit status" 1 "$CTL_RC"
  lab_expect "set: refused, on the error output" "Configuration is not allowed for this unit!" \
    "$(cat "$SEARCH_TMP/set.txt.err")"
  lab_expect "set: nothing on the output" "" "$(cat "$SEARCH_TMP/set.txt")"
  ctl_run "$SEARCH_TMP/vqk.json" info vqk6310 10.200.1.20 --yes --json
  lab_expect "vqk6310: exit status" 1 "$CTL_RC"
  assign_json_load "$SEARCH_TMP/vqk.json"
  assign_expect_fields vqk6310 <<'END'
success    false
access     refused
message    Configuration is not allowed for this unit!
write      null
END
  lab_expect "nothing sent" 0 "$(sim_count units http)"
}

# A write that fails half-way says which steps ran: the identity rewritten
# and the unit restarted, but the serial follow-up unanswered.
# two_units ADDRESS1 ADDRESS2 JSON-FIELDS: one_unit twice over, both alike
# (a run changes a unit, so the text form gets a fresh one).
two_units() {
  lab_pc_addr 1
  lab_add_units_ns units 1 "$1" "$2"
  printf '{"units": [{"address": "%s", %s}, {"address": "%s", %s}]}\n' "$1" "$3" "$2" "$3" \
    >"$SEARCH_TMP/units.json"
  sim_start units "$SEARCH_TMP/units.json"
}

scenario_vqk6310_unanswered() {
  two_units 10.200.1.20 10.200.1.21 '"preset": "ozu", "restart_ms": 300, "ignore_udp": true'
  ctl_run "$SEARCH_TMP/vqk.json" info vqk6310 10.200.1.20 --yes --json
  lab_expect "exit status" 1 "$CTL_RC"
  assign_json_load "$SEARCH_TMP/vqk.json"
  assign_expect_fields unanswered <<'END'
success                  false
write.result             0
follow_up.attempted      true
follow_up.result         1460
steps.count              8
steps.0.step             read_info
steps.2.step             restart
steps.2.result           0
steps.5.step             write_identity
steps.5.result           0
steps.7.step             serial_follow_up
steps.7.result           1460
steps.7.result_text      Timeout.
END
  lab_expect "the identity was taken all the same" 1 "$(sim_count units "identity unit=u1 ")"
  ctl_run "$SEARCH_TMP/vqk.txt" info vqk6310 10.200.1.21 --yes
  lab_expect "text: exit status" 1 "$CTL_RC"
  lab_expect "text: what was done and what failed" "Operation failed! Timeout.
Steps done: info block read, login, restart, unit answered again, second login, identity write, logout.
Step failed: serial settings write (Timeout.)" "$(tail -n 3 "$SEARCH_TMP/vqk.txt.err")"
}

# The unit restarted, then refused both logins after it.
scenario_relogin_refused() {
  two_units 10.200.1.20 10.200.1.21 '"preset": "generic", "restart_ms": 300,
    "misbehave": ["http_relogin_refused"]'
  ctl_run "$SEARCH_TMP/set.json" info set 10.200.1.20 --model NB --json
  lab_expect "exit status" 1 "$CTL_RC"
  assign_json_load "$SEARCH_TMP/set.json"
  assign_expect_fields relogin <<'END'
write.result             5
steps.count              5
steps.2.step             restart
steps.2.result           0
steps.4.step             login_again
steps.4.result           5
steps.4.result_text      Access denied.
END
  ctl_run "$SEARCH_TMP/set.txt" info set 10.200.1.21 --model NB
  lab_expect "text: what was done and what failed" "Operation failed! Access denied.
Steps done: info block read, login, restart, unit answered again.
Step failed: second login (Access denied.)" "$(tail -n 3 "$SEARCH_TMP/set.txt.err")"
  lab_expect "no identity taken" 0 "$(sim_count units identity)"
}

assign_scenarios write never_back vqk6310 brask vqk6310_unanswered relogin_refused
