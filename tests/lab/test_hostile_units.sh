#!/usr/bin/env bash
# lab-timeout: 150
# `volmctl` against units that misbehave on the command port, over UDP or in
# the texts they report, one lab per group, side by side. Each run's result
# code and message, wall time (within the operation's own time-outs) and
# peak memory are checked, and for writes what the unit received: a unit
# that accepts and never answers, drips a byte a second or resets gets no
# settings; a UDP serial reply cut short or oversized leaves the record
# unwritten; text that would clear the screen or set the window title
# reaches the terminal escaped, and JSON unchanged.
set -euo pipefail
# shellcheck source=tests/lab/hostile_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/hostile_lib.sh"

# hostile_assign NAME ADDRESS NEW CODE MIN MAX: assign-ip of a misbehaving
# unit fails with CODE within MIN..MAX ms and little memory, and the unit
# took no settings.
hostile_assign() {
  local name=$1 address=$2 new=$3 code=$4 min=$5 max=$6 unit=$7
  ctl_measure "$SEARCH_TMP/$name.json" assign-ip "$address" --ip "$new" --mask 255.255.255.0 \
    --json
  lab_expect "$name: exit status" 1 "$CTL_RC"
  assign_json_load "$SEARCH_TMP/$name.json"
  lab_expect "$name: result" "$code" "${A[result]-<absent>}"
  expect_bounded "$name" "$min" "$max"
  lab_expect "$name: the unit took no settings" 0 \
    "$(sim_lines units "settings unit=$unit " | wc -l)"
}

scenario_command_port() {
  lab_pc_addr 1
  lab_add_units_ns units 1 10.200.1.24/29
  units_config "$SEARCH_TMP/units.json" \
    '"address": "10.200.1.24", "preset": "mota7", "faults": ["tcp_silent"]' \
    '"address": "10.200.1.25", "preset": "mota7", "misbehave": ["tcp_drip"]' \
    '"address": "10.200.1.26", "preset": "mota7", "misbehave": ["tcp_reset"]' \
    '"address": "10.200.1.27", "preset": "ozu", "misbehave": ["text_unended"]' \
    '"address": "10.200.1.28", "preset": "ozu", "misbehave": ["tcp_drip"]'
  sim_start units "$SEARCH_TMP/units.json"
  # The unit found by a request straight to it (milliseconds), the 500 ms
  # reply time-out at most, and the search that shows where the unit is,
  # ended as soon as it has answered.
  hostile_assign silent 10.200.1.24 10.200.1.60 1460 400 1500 u1
  hostile_assign drip 10.200.1.25 10.200.1.61 1460 400 1500 u2
  # A reset is a failed read, which the channel reports as a time-out.
  hostile_assign reset 10.200.1.26 10.200.1.62 1460 0 1000 u3
  # A full buffer without a line end is no answer: at once, no waiting.
  hostile_assign unended-text 10.200.1.27 10.200.1.63 1460 0 1000 u4
  hostile_assign dripping-text 10.200.1.28 10.200.1.64 1460 400 1500 u5
  lab_expect "no SET_IP reached a framed unit" 0 \
    "$(sim_lines units tcp-frame | grep -c ' cmd=0x0021 ' || true)"
  lab_expect "no #NSwO reached a text unit" 0 \
    "$(sim_lines units tcp-line | grep -c 'line="#NSwO' || true)"
  lab_expect "the reset unit did reset" 1 \
    "$(sim_lines units "tcp-frame unit=u3 " | grep -c 'misbehave=tcp_reset')"
}

scenario_udp_serial() {
  lab_pc_addr 1
  lab_add_units_ns units 1 10.200.1.20 10.200.1.21
  units_config "$SEARCH_TMP/units.json" \
    '"address": "10.200.1.20", "misbehave": ["serial_truncated"], "tcp": [10001, 10011]' \
    '"address": "10.200.1.21", "misbehave": ["serial_oversized"]'
  sim_start units "$SEARCH_TMP/units.json"

  # A cut reply is invalid data at once (no time-out, so no web path).
  ctl_measure "$SEARCH_TMP/cut-get.json" serial get 10.200.1.20 --json
  assign_json_load "$SEARCH_TMP/cut-get.json"
  lab_expect "cut: read result" 13 "${A[read.result]-<absent>}"
  lab_expect "cut: not tried over the web" udp "${A[read.channel]-<absent>}"
  expect_bounded "cut: get" 0 1500
  ctl_measure "$SEARCH_TMP/cut-set.json" serial set 10.200.1.20 --baud 9600 --json
  lab_expect "cut: set exit status" 1 "$CTL_RC"
  expect_bounded "cut: set" 0 1500
  lab_expect "cut: nothing written" 0 "$(sim_lines units "serial unit=u1 " | grep -c 'cmd=0x0913' || true)"

  ctl_measure "$SEARCH_TMP/big-get.json" serial get 10.200.1.21 --json
  assign_json_load "$SEARCH_TMP/big-get.json"
  # Longer than any reply the program takes: refused as invalid data.
  lab_expect "oversized: read result" 13 "${A[read.result]-<absent>}"
  lab_expect "oversized: not tried over the web" udp "${A[read.channel]-<absent>}"
  expect_bounded "oversized: get" 0 1500
  ctl_measure "$SEARCH_TMP/big-set.json" serial set 10.200.1.21 --baud 9600 --json
  lab_expect "oversized: set exit status" 1 "$CTL_RC"
  expect_bounded "oversized: set" 0 1500
  lab_expect "oversized: nothing written" 0 \
    "$(sim_lines units "serial unit=u2 " | grep -c 'cmd=0x0913' || true)"
  lab_expect "oversized: no login either" 0 "$(sim_count units "http unit=u2 ")"
}

# Eight bytes of serial number that clear the screen and go home, a device
# name that sets the window title, a model that hides what follows.
HOSTILE_IDENT='"ident": {"serial_number": "\u001b[2J\u001b[H", "device_name": "\u001b]0;own\u0007",
  "model": "\u001b[8m"}'

scenario_texts() {
  lab_pc_addr 1
  lab_add_units_ns units 1 10.200.1.20
  units_config "$SEARCH_TMP/units.json" "\"address\": \"10.200.1.20\", $HOSTILE_IDENT"
  sim_start units "$SEARCH_TMP/units.json"

  search_run "$SEARCH_TMP/table.txt"
  lab_expect "search table: exit status" 0 "$SEARCH_RC"
  lab_expect "search table: no escape character reaches the terminal" 0 \
    "$(tr -cd '\033\007' <"$SEARCH_TMP/table.txt" | wc -c)"
  lab_expect_match "search table: the serial number shown escaped" \
    '\\x1b\[2J\\x1b\[H' "$(cat "$SEARCH_TMP/table.txt")"

  ctl_run "$SEARCH_TMP/get.txt" info get 10.200.1.20
  lab_expect "info get: exit status" 0 "$CTL_RC"
  lab_expect "info get: no escape character reaches the terminal" 0 \
    "$(tr -cd '\033\007' <"$SEARCH_TMP/get.txt" | wc -c)"
  lab_expect "info get: the fields shown escaped" \
    'Device name:   \x1b]0;own\x07
Model:         \x1b[8m
Serial number: \x1b[2J\x1b[H' "$(grep -E '^(Device name|Model|Serial number):' "$SEARCH_TMP/get.txt")"

  search_run "$SEARCH_TMP/search.json" --json
  json_load "$SEARCH_TMP/search.json"
  lab_expect "JSON: the serial number as the unit sent it" $'\e[2J\e[H' \
    "${J[10.200.1.20:serial_number]-<absent>}"
}

assign_scenarios command_port udp_serial texts
