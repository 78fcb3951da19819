#!/usr/bin/env bash
# lab-timeout: 150
# `volmctl info` and `serial` against web servers that answer as real ones
# do and as broken or hostile ones might, one lab per scenario, side by
# side: a body ended by a line break and one sent in two pieces 300 ms apart
# are read whole (the identity written through them too); an endless body,
# a huge Content-Length, no headers, a bad status line, a close mid-body and
# a refused login each end in their own result code and message within the
# operation's time-outs and in little memory, and no write follows a read
# that failed.
set -euo pipefail
# shellcheck source=tests/lab/hostile_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/hostile_lib.sh"

scenario_bodies() {
  lab_pc_addr 1
  lab_add_units_ns units 1 10.200.1.20 10.200.1.21
  units_config "$SEARCH_TMP/units.json" \
    '"address": "10.200.1.20", "preset": "generic", "ignore_udp": true, "restart_ms": 300,
     "misbehave": ["http_trailing_break"]' \
    '"address": "10.200.1.21", "preset": "generic", "misbehave": ["http_pieces"]'
  sim_start units "$SEARCH_TMP/units.json"

  ctl_measure "$SEARCH_TMP/get.json" info get 10.200.1.20 --json
  lab_expect "line break: info get exit status" 0 "$CTL_RC"
  assign_json_load "$SEARCH_TMP/get.json"
  assign_expect_fields "line break: get" <<'END'
success                  true
identity.device_name     KVELO5-GW
identity.serial_number   SN000001
END
  lab_expect "line break: the body did end with one" 1 \
    "$(sim_lines units "http unit=u1 " | grep -c 'fault=http_trailing_break')"

  ctl_measure "$SEARCH_TMP/serial.json" serial get 10.200.1.20 --json
  lab_expect "line break: serial get exit status" 0 "$CTL_RC"
  assign_json_load "$SEARCH_TMP/serial.json"
  assign_expect_fields "line break: serial get" <<'END'
read.channel              http
read.result               0
read.settings.baud        115200
END

  ctl_measure "$SEARCH_TMP/set.json" info set 10.200.1.20 --model NB --json
  lab_expect "line break: info set exit status" 0 "$CTL_RC" || cat "$SEARCH_TMP/set.json" "$SEARCH_TMP/set.json.err"
  lab_expect "line break: the identity written through every step" \
    "GET 0xE900 login=no answer=ok
POST 0xE8A1 login=yes answer=ok
POST 0xE8EF login=yes answer=ok
POST 0xE8A1 login=yes answer=ok
POST 0xE811 login=yes answer=ok
POST 0xE8A1 login=no answer=ok" "$(http_trace units u1 | grep -v '^GET 0xE812' | tail -n 6)"
  lab_expect_match "line break: the new model taken" 'model="NB"' "$(sim_lines units identity)"

  ctl_measure "$SEARCH_TMP/pieces.json" info get 10.200.1.21 --json
  lab_expect "two pieces: exit status" 0 "$CTL_RC"
  assign_json_load "$SEARCH_TMP/pieces.json"
  lab_expect "two pieces: the whole identity" SN000002 "${A[identity.serial_number]-<absent>}"
  lab_expect "two pieces: sent so" 1 "$(sim_lines units "http unit=u2 " | grep -c 'fault=http_pieces')"
}

# hostile_get NAME ADDRESS CODE MIN MAX: `info get` of a unit whose answer
# is spoiled fails with CODE and its text, within MIN..MAX ms, in little
# memory, and prints no identity.
hostile_get() {
  local name=$1 address=$2 code=$3 min=$4 max=$5
  ctl_measure "$SEARCH_TMP/$name.json" info get "$address" --json
  lab_expect "$name: exit status" 1 "$CTL_RC"
  assign_json_load "$SEARCH_TMP/$name.json"
  lab_expect_match "$name: result" "^($code)\$" "${A[result]-<absent>}"
  lab_expect "$name: no identity" "<absent>" "${A[identity.serial_number]-<absent>}"
  expect_bounded "$name" "$min" "$max"
}

scenario_hostile() {
  lab_pc_addr 1
  lab_add_units_ns units 1 10.200.1.24/29
  units_config "$SEARCH_TMP/units.json" \
    '"address": "10.200.1.24", "faults": ["http_endless"]' \
    '"address": "10.200.1.25", "misbehave": ["http_huge_length"]' \
    '"address": "10.200.1.26", "misbehave": ["http_no_headers"]' \
    '"address": "10.200.1.27", "misbehave": ["http_bad_status"]' \
    '"address": "10.200.1.28", "misbehave": ["http_close_mid_body"]' \
    '"address": "10.200.1.29", "misbehave": ["http_login_refused"], "restart_ms": 300' \
    '"address": "10.200.1.30", "misbehave": ["http_close_mid_body"], "ignore_udp": true'
  sim_start units "$SEARCH_TMP/units.json" --tcp-idle-ms 20000
  # Every get below finds its unit by a request straight to it
  # (milliseconds), then reads block 0xE900 (at most 2500 ms of answer after
  # a connect).
  # An endless body (digits every 10 ms, never a pause) is refused at the
  # response bound or at the time limit, whichever it reaches first.
  hostile_get endless 10.200.1.24 '13|111' 0 4000
  hostile_get huge-length 10.200.1.25 13 2300 4000
  hostile_get no-headers 10.200.1.26 4317 0 1500
  hostile_get bad-status 10.200.1.27 4317 0 1500
  hostile_get close-mid-body 10.200.1.28 13 0 1500

  ctl_measure "$SEARCH_TMP/login.json" info set 10.200.1.29 --model NB --json
  lab_expect "login refused: exit status" 1 "$CTL_RC"
  assign_json_load "$SEARCH_TMP/login.json"
  lab_expect "login refused: write result" 5 "${A[write.result]-<absent>}"
  lab_expect "login refused: its text" "Access denied." "${A[write.result_text]-<absent>}"
  expect_bounded "login refused" 0 1500
  lab_expect "login refused: read, refused login, nothing after" \
    "GET 0xE900 login=no answer=ok
POST 0xE8A1 login=no answer=0x8003" "$(http_trace units u6)"
  # Over the web path (the unit ignores UDP) every answer is cut: the read
  # fails, and with the settings known the write stops at the cut login.
  ctl_measure "$SEARCH_TMP/serial.json" serial set 10.200.1.30 --baud 9600 --data 8 \
    --parity none --stop 1 --json
  lab_expect "cut serial write: exit status" 1 "$CTL_RC"
  assign_json_load "$SEARCH_TMP/serial.json"
  lab_expect "cut serial write: its result" 13 "${A[written.result]-<absent>}"
  expect_bounded "cut serial write" 3500 6500
  lab_expect "cut serial write: no record posted" 0 \
    "$(http_trace units u7 | grep -c '^POST 0xE813' || true)"
  lab_expect "cut serial write: nothing taken" 0 "$(sim_count units serial-record)"

  lab_expect "nothing restarted anywhere" 0 "$(sim_count units restart)"
  lab_expect "no identity taken anywhere" 0 "$(sim_count units identity)"
}

assign_scenarios bodies hostile
