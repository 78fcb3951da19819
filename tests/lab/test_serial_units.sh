#!/usr/bin/env bash
# lab-timeout: 120
# `volmctl serial get|set` against simulated units, one lab per scenario,
# side by side: a generic unit read and written over UDP (the unit's own 8
# bytes handed back); one that ignores UDP, read over block 0xE812 and
# written through login, post and logout (the simulator's log proves the
# order); one whose UDP answer is an error, never tried over HTTP; units that
# are not online; a MOTA7 unit offered 115200 to 921600 only; the DIP-switch
# texts of MOTU7 and OEM-tagged units and the PLX4 text, none of them
# written.
set -euo pipefail
# shellcheck source=tests/lab/unit_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/unit_lib.sh"

SEVEN_BITS_REFUSAL="Error: Combination of 7 databits and no parity is not allowed!"
NOT_ONLINE_TEXT="Device is not online! Configuration is not possible."
PLX4_TEXT="Pump PLX4100 has fixed baudrate 115200. No change is available!"
ALL_RATES="1200 2400 4800 9600 19200 38400 57600 115200 230400 460800 921600"

# serial_trace NAME UNIT: the unit's serial datagram lines without the
# requester's address.
serial_trace() { sim_lines "$1" "serial unit=$2 " | sed -E 's/ from=[^ ]+//'; }

scenario_udp() {
  one_unit 10.200.1.20 '"preset": "generic"'
  ctl_run "$SEARCH_TMP/get.json" serial get 10.200.1.20 --json
  lab_expect "get: exit status" 0 "$CTL_RC"
  assign_json_load "$SEARCH_TMP/get.json"
  assign_expect_fields get <<'END'
operation                 get
success                   true
path                      generic
changeable                true
read.channel              udp
read.result               0
read.settings.baud        115200
read.settings.data_bits   8
read.settings.parity      none
read.settings.stop_bits   1
offered_baud.count        11
offered_baud.10           921600
format_changeable         true
message                   null
found.ip                  10.200.1.20
END
  lab_expect "get: one GET_SERIAL, answered" \
    "serial unit=u1 to=10.200.1.20 cmd=0x0912 len=0 answer-cmd=0x0912 answer-len=12 record=00070000 tail=5AA510203040C33C fault=none" \
    "$(serial_trace units u1)"

  ctl_run "$SEARCH_TMP/set.json" serial set 10.200.1.20 --baud 9600 --data 7 --parity even --json
  lab_expect "set: exit status" 0 "$CTL_RC"
  assign_json_load "$SEARCH_TMP/set.json"
  assign_expect_fields set <<'END'
success                      true
written.channel              udp
written.result               0
written.settings.baud        9600
written.settings.data_bits   7
written.settings.parity      even
written.settings.stop_bits   1
written.settings.line_format 17
found.ip                     10.200.1.20
found.serial.baud            9600
found.serial.format          17
END
  lab_expect "set: the record sent with the unit's own 8 bytes" \
    "serial unit=u1 to=10.200.1.20 cmd=0x0913 len=12 answer-cmd=0x0913 answer-len=0 record=00031100 tail=5AA510203040C33C tail-match=yes fault=none" \
    "$(serial_trace units u1 | grep cmd=0x0913)"

  ctl_run "$SEARCH_TMP/stop.txt" serial set 10.200.1.20 --stop 2
  lab_expect "stop bits only: exit status" 0 "$CTL_RC"
  lab_expect "stop bits only: the rest kept" \
    "Serial settings written (udp): 9600 baud, 7 data bits, parity Even, 2 stop bits.
Unit 02564F000001 is now at 10.200.1.20 (Online, Static IP)." "$(cat "$SEARCH_TMP/stop.txt")"
  lab_expect "stop bits only: record taken" "serial-record unit=u1 via=udp record=00031500" \
    "$(sim_lines units serial-record | tail -n 1)"

  ctl_run "$SEARCH_TMP/refused.txt" serial set 10.200.1.20 --parity none
  lab_expect "7 bits without parity: exit status" 2 "$CTL_RC"
  lab_expect "7 bits without parity: the program's message" "$SEVEN_BITS_REFUSAL" \
    "$(cat "$SEARCH_TMP/refused.txt.err")"
  lab_expect "7 bits without parity: nothing printed" "" "$(cat "$SEARCH_TMP/refused.txt")"
  lab_expect "7 bits without parity: no further SET_SERIAL" 2 \
    "$(serial_trace units u1 | grep -c cmd=0x0913)"

  ctl_run "$SEARCH_TMP/get2.txt" serial get 10.200.1.20
  lab_expect "get after the writes" "Baudrate: 9600
Databits: 7
Parity:   Even
Stopbits: 2
Offered:  $ALL_RATES
Unit 02564F000001 is at 10.200.1.20 (Online, Static IP)." "$(cat "$SEARCH_TMP/get2.txt")"
  lab_expect "no HTTP request at all" 0 "$(sim_count units http)"
}

scenario_http() {
  one_unit 10.200.1.20 '"preset": "generic", "ignore_udp": true'
  ctl_run "$SEARCH_TMP/get.json" serial get 10.200.1.20 --json
  lab_expect "get: exit status" 0 "$CTL_RC"
  assign_json_load "$SEARCH_TMP/get.json"
  assign_expect_fields get <<'END'
read.channel         http
read.result          0
read.settings.baud   115200
END
  lab_expect "get: the datagram went unanswered" \
    "serial unit=u1 to=10.200.1.20 cmd=0x0912 len=0 answer-cmd=- answer-len=0 record=- tail=- fault=none reason=ignore_udp" \
    "$(serial_trace units u1)"
  lab_expect "get: then block 0xE812" "GET 0xE812 login=no answer=ok" "$(http_trace units u1)"

  ctl_run "$SEARCH_TMP/set.json" serial set 10.200.1.20 --baud 57600 --parity odd --json
  lab_expect "set: exit status" 0 "$CTL_RC"
  assign_json_load "$SEARCH_TMP/set.json"
  assign_expect_fields set <<'END'
read.channel                  http
written.channel               http
written.result                0
written.settings.baud         57600
written.settings.line_format  2
found.serial.baud             57600
found.serial.format           2
END
  lab_expect "set: read, then login, post and logout, in this order" \
    "GET 0xE812 login=no answer=ok
GET 0xE812 login=no answer=ok
POST 0xE8A1 login=yes answer=ok
POST 0xE813 login=yes answer=ok
POST 0xE8A1 login=no answer=ok" "$(http_trace units u1)"
  lab_expect "set: the record taken over HTTP" "serial-record unit=u1 via=http record=00060200" \
    "$(sim_lines units serial-record)"
  lab_expect "every datagram went unanswered: the read, and the read and write of set" 3 \
    "$(serial_trace units u1 | grep -c 'reason=ignore_udp')"
}

# A unit that answers the datagram, but not with what was asked: that is no
# silence, so HTTP is never tried.
scenario_udp_error() {
  one_unit 10.200.1.20 '"preset": "generic", "faults": ["serial_answer_16"]'
  ctl_run "$SEARCH_TMP/get.json" serial get 10.200.1.20 --json
  lab_expect "get: exit status" 1 "$CTL_RC"
  assign_json_load "$SEARCH_TMP/get.json"
  assign_expect_fields get <<'END'
success              false
read.channel         udp
read.result          111
read.result_text     Buffer overflow.
read.settings.baud   115200
END
  lab_expect_match "get: the failed read on the error output" \
    "did not report its serial settings \(Buffer overflow\.\)" "$(cat "$SEARCH_TMP/get.json.err")"

  # Without the unit's settings a set that names only the rate writes
  # nothing.
  ctl_run "$SEARCH_TMP/set.json" serial set 10.200.1.20 --baud 9600 --json
  lab_expect "set: exit status" 1 "$CTL_RC"
  assign_json_load "$SEARCH_TMP/set.json"
  assign_expect_fields set <<'END'
success              false
written              null
message              The serial settings could not be read from the unit. Buffer overflow.
END
  lab_expect "the unit was only asked, twice" 2 \
    "$(serial_trace units u1 | grep -c 'cmd=0x0912 len=0 answer-cmd=0x0912 answer-len=16 ')"
  lab_expect "no SET_SERIAL" 0 "$(serial_trace units u1 | grep -c cmd=0x0913 || true)"
  lab_expect "no HTTP fallback" 0 "$(sim_count units http)"
}

# A unit that answers with a status word (busy) has answered: the status is
# the result, and HTTP is not tried.
scenario_udp_status() {
  one_unit 10.200.1.20 '"preset": "generic", "faults": ["serial_status_busy"]'
  ctl_run "$SEARCH_TMP/get.json" serial get 10.200.1.20 --json
  lab_expect "get: exit status" 1 "$CTL_RC"
  assign_json_load "$SEARCH_TMP/get.json"
  assign_expect_fields get <<'END'
success              false
read.channel         udp
read.result          170
read.result_text     Device is in use or busy.
END
  ctl_run "$SEARCH_TMP/set.json" serial set 10.200.1.20 --baud 9600 --json
  lab_expect "set: exit status" 1 "$CTL_RC"
  assign_json_load "$SEARCH_TMP/set.json"
  assign_expect_fields set <<'END'
success              false
written              null
message              The serial settings could not be read from the unit. Device is in use or busy.
END
  lab_expect "every request answered busy, none retried" 2 \
    "$(serial_trace units u1 | grep -c 'answer-cmd=0x8001 ')"
  lab_expect "no SET_SERIAL" 0 "$(serial_trace units u1 | grep -c cmd=0x0913 || true)"
  lab_expect "no HTTP fallback" 0 "$(sim_count units http)"
}

scenario_not_online() {
  lab_pc_addr 1
  lab_add_units_ns units 1 10.200.1.20 10.201.1.20
  cat >"$SEARCH_TMP/units.json" <<'END'
{"units": [{"address": "10.200.1.20", "preset": "generic", "busy": [1, 1]},
           {"address": "10.201.1.20", "preset": "generic"}]}
END
  sim_start units "$SEARCH_TMP/units.json"
  local ip
  for ip in 10.200.1.20 10.201.1.20; do
    ctl_run "$SEARCH_TMP/get.txt" serial get "$ip"
    lab_expect "$ip get: exit status" 1 "$CTL_RC"
    lab_expect "$ip get: the program's message, on the error output" "$NOT_ONLINE_TEXT" \
      "$(head -n 1 "$SEARCH_TMP/get.txt.err")"
    ctl_run "$SEARCH_TMP/set.json" serial set "$ip" --baud 9600 --json
    lab_expect "$ip set: exit status" 1 "$CTL_RC"
    assign_json_load "$SEARCH_TMP/set.json"
    assign_expect_fields "$ip set" <<END
success   false
message   $NOT_ONLINE_TEXT
read      null
written   null
END
  done
  lab_expect "neither unit was asked anything" 0 "$(sim_count units serial)"
  lab_expect "nor got an HTTP request" 0 "$(sim_count units http)"
}

scenario_mota7() {
  one_unit 10.200.1.20 '"preset": "mota7"'
  ctl_run "$SEARCH_TMP/get.json" serial get 10.200.1.20 --json
  lab_expect "get: exit status" 0 "$CTL_RC"
  assign_json_load "$SEARCH_TMP/get.json"
  assign_expect_fields get <<'END'
path                  mota7
read.channel          framed
read.result           0
read.settings.baud    115200
offered_baud.count    4
offered_baud.0        115200
offered_baud.3        921600
format_changeable     false
END
  ctl_run "$SEARCH_TMP/set.json" serial set 10.200.1.20 --baud 921600 --json
  lab_expect "921600: exit status" 0 "$CTL_RC"
  assign_json_load "$SEARCH_TMP/set.json"
  assign_expect_fields 921600 <<'END'
written.channel              framed
written.result               0
written.settings.baud        921600
written.settings.line_format 0
found.serial.baud            921600
END
  lab_expect "921600: the unit's new baud code" "baud unit=u1 code=3 index=10" \
    "$(sim_lines units "baud unit=u1")"

  local rate
  for rate in 57600 1000000; do
    ctl_run "$SEARCH_TMP/refused.txt" serial set 10.200.1.20 --baud "$rate"
    lab_expect "$rate: exit status" 2 "$CTL_RC"
    lab_expect "$rate: refused" \
      "volmctl: $rate baud is not offered for this unit (offered: 115200 230400 460800 921600)" \
      "$(cat "$SEARCH_TMP/refused.txt.err")"
  done
  ctl_run "$SEARCH_TMP/format.txt" serial set 10.200.1.20 --data 7 --parity even
  lab_expect "7E: exit status" 2 "$CTL_RC"
  lab_expect "7E: refused" \
    "volmctl: data bits, parity and stop bits of this unit are fixed at 8, None, 1" \
    "$(cat "$SEARCH_TMP/format.txt.err")"
  lab_expect "one SET_BAUD in all" 1 \
    "$(sim_lines units "tcp-frame unit=u1 " | grep -c ' cmd=0x0025 ')"
  lab_expect "nothing over UDP or HTTP" "0 0" "$(sim_count units serial) $(sim_count units http)"
}

# The units whose rate the program shows but never changes.
scenario_fixed() {
  lab_pc_addr 1
  lab_add_units_ns units 1 10.200.1.20 10.200.1.21 10.200.1.22
  cat >"$SEARCH_TMP/units.json" <<'END'
{"units": [{"address": "10.200.1.20", "preset": "motu7", "dip_baud_code": 0},
           {"address": "10.200.1.21", "preset": "ozu", "dip_baud_code": 3},
           {"address": "10.200.1.22", "preset": "plx4"}]}
END
  sim_start units "$SEARCH_TMP/units.json"
  local -A text=(
    [10.200.1.20]="Device MOTU7-GW-U1 is configured to baudrate 57600.
To change baudrate set DIP-switch and restart unit:
 57600  - DIP1=OFF
 115200 - DIP1=ON"
    [10.200.1.21]="Device OZU-LINK-Z1 is configured to baudrate 460800.
To change baudrate set DIP-switch and restart unit:
 57600  - DIP1=OFF, DIP2=OFF
 115200 - DIP1=ON, DIP2=OFF
 230400 - DIP1=OFF, DIP2=ON
 460800 - DIP1=ON, DIP2=ON"
    [10.200.1.22]="$PLX4_TEXT"
  )
  local -A path=([10.200.1.20]=dip_two_rate [10.200.1.21]=dip_four_rate
    [10.200.1.22]=plx4_fixed)
  local ip lines
  for ip in 10.200.1.20 10.200.1.21 10.200.1.22; do
    lines=$(printf '%s\n' "${text[$ip]}" | wc -l)
    ctl_run "$SEARCH_TMP/get.txt" serial get "$ip"
    lab_expect "$ip get: exit status" 0 "$CTL_RC"
    lab_expect "$ip get: the text" "${text[$ip]}" "$(head -n "$lines" "$SEARCH_TMP/get.txt")"
    ctl_run "$SEARCH_TMP/set.json" serial set "$ip" --baud 115200 --json
    lab_expect "$ip set: exit status" 1 "$CTL_RC"
    assign_json_load "$SEARCH_TMP/set.json"
    # The JSON keeps the box's own line ends (CR LF; the loader shows LF as \n).
    assign_expect_fields "$ip set" <<END
path        ${path[$ip]}
changeable  false
written     null
message     ${text[$ip]//$'\n'/$'\r'\\n}
END
  done
  lab_expect "the DIP-switch units were asked their rate, nothing else" \
    "u1 #DTr u1 #BSr u1 #DTr u1 #BSr u2 #DTr u2 #BSr u2 #DTr u2 #BSr" \
    "$(sim_lines units tcp-line | sed -E 's/^tcp-line unit=([^ ]+) .* line="([^"]*)".*/\1 \2/' |
      sort -s -k1,1 | tr '\n' ' ' | sed 's/ $//')"
  lab_expect "the pump's command port got no data" 0 "$(sim_count units "tcp-data 10.200.1.22:")"
  lab_expect "no serial datagram, no HTTP" "0 0" "$(sim_count units serial) $(sim_count units http)"
}

assign_scenarios udp http udp_error udp_status not_online mota7 fixed
