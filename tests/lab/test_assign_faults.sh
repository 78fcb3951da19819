#!/usr/bin/env bash
# lab-timeout: 90
# Every command-port fault the simulator plays, through `volmctl assign-ip
# --json` against a unit of each TCP family: the result code (1460 when the
# answer never comes or stays short, 1006 for a wrong frame or a unit that
# does not speak the dialogue, 4317 for a refused "#NSwO"), the failure
# message, exit status 1, what the unit was sent and whether it took the
# settings anyway. A unit that takes an assignment by MAC without
# acknowledging it makes the command fail although the unit moved.
# One lab per family; the faulty units of a family take turns in it.
set -euo pipefail
# shellcheck source=tests/lab/assign_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/assign_lib.sh"

MAY_HAVE_APPLIED_TEXT="The unit's answer never came: it may have applied the settings; see \
where a new search finds it."

# fault_units PRESET FAULT...: the PC at 10.200.1.1/24 and unit .20+i
# playing FAULT i; their new addresses are .70+i.
fault_units() {
  local preset=$1 i=0 fault sep=""
  shift
  lab_pc_addr 1
  lab_add_units_ns units 1 10.200.1.16/28 10.200.1.64/28
  {
    echo '{"units": ['
    for fault in "$@"; do
      printf '%s{"address": "10.200.1.%d", "preset": "%s", "faults": ["%s"]}\n' \
        "$sep" $((20 + i)) "$preset" "$fault"
      sep=","
      i=$((i + 1))
    done
    echo ']}'
  } >"$SEARCH_TMP/units.json"
  sim_start units "$SEARCH_TMP/units.json"
}

# trim TEXT: TEXT without leading and trailing blanks.
trim() {
  local s=$1
  s=${s#"${s%%[! ]*}"}
  printf '%s' "${s%"${s##*[! ]}"}"
}

# run_fault_table PRESET LOG-KIND: reads lines
#   FAULT | RESULT | RESULT-TEXT | TAKEN | LOG...
# (LOG: the unit's expected LOG-KIND lines, ";"-separated, "U" standing for
# "unit=uN at=ADDRESS:10001"), builds the units, assigns a new address to
# each in turn and checks the outcome and the unit's log.
run_fault_table() {
  local preset=$1 kind=$2 fault result text taken log
  local -a faults=() results=() texts=() takens=() logs=()
  while IFS='|' read -r fault result text taken log; do
    fault=$(trim "$fault")
    [ -n "$fault" ] || continue
    faults+=("$fault")
    results+=("$(trim "$result")")
    texts+=("$(trim "$text")")
    takens+=("$(trim "$taken")")
    logs+=("$(trim "$log")")
  done
  fault_units "$preset" "${faults[@]}"
  local i unit old new what expected where
  for i in "${!faults[@]}"; do
    unit=u$((i + 1))
    old=10.200.1.$((20 + i))
    new=10.200.1.$((70 + i))
    what="$preset ${faults[$i]}"
    assign_run "$SEARCH_TMP/out.json" "$old" --ip "$new" --mask 255.255.255.0 --json
    lab_expect "$what: exit status" 1 "$ASSIGN_RC"
    # An answer that never came (1460) may still have been acted on: the
    # command says so after the failure.
    expected="Error: $ASSIGN_FAILED_TEXT"
    may_have_applied=false
    if [ "${results[$i]}" = 1460 ]; then
      expected+=$'\n'"$MAY_HAVE_APPLIED_TEXT"
      may_have_applied=true
    fi
    lab_expect "$what: the failure on the error output" "$expected" \
      "$(cat "$SEARCH_TMP/out.json.err")"
    assign_json_load "$SEARCH_TMP/out.json"
    lab_expect "$what: may have applied" "$may_have_applied" "${A[may_have_applied]-<absent>}"
    # The list is searched again whatever the outcome: it shows the unit
    # where it is, moved or not.
    where=$old
    [ "${takens[$i]}" = yes ] && where=$new
    assign_expect_fields "$what" <<EOF
success         false
result          ${results[$i]}
result_text     ${texts[$i]}
path            $preset
messages.count  1
messages.0      $ASSIGN_FAILED_TEXT
found.ip        $where
EOF
    expected=${logs[$i]//U/unit=$unit at=$old:10001}
    lab_expect "$what: what the unit was sent and answered" "${expected//; /$'\n'}" \
      "$(sim_lines units "$kind unit=$unit ")"
    if [ "${takens[$i]}" = yes ]; then
      lab_expect "$what: the unit took the settings all the same" \
        "move unit=$unit from=$old to=$new" "$(sim_lines units "move unit=$unit ")"
    else
      lab_expect "$what: the unit took no settings" 0 "$(sim_count units "settings unit=$unit ")"
    fi
  done
}

scenario_mota7() {
  run_fault_table mota7 tcp-frame <<'EOF'
tcp_silent       | 1460 | Timeout.           | no  | tcp-frame U framing=dev cmd=0x0000 len=12 frame=ok answer-cmd=- answer-len=0 fault=tcp_silent
tcp_short        | 1460 | Timeout.           | no  | tcp-frame U framing=dev cmd=0x0000 len=12 frame=ok answer-cmd=0x0000 answer-len=12 fault=tcp_short
probe_status     | 1006 | Connection failed. | no  | tcp-frame U framing=dev cmd=0x0000 len=12 frame=ok answer-cmd=0x8006 answer-len=76 fault=probe_status
set_ip_wrong_cmd | 1006 | Connection failed. | yes | tcp-frame U framing=dev cmd=0x0000 len=12 frame=ok answer-cmd=0x0000 answer-len=76 fault=none; tcp-frame U framing=dev cmd=0x0021 len=28 frame=ok answer-cmd=0x0022 answer-len=12 fault=set_ip_wrong_cmd
EOF
}

scenario_plx4() {
  run_fault_table plx4 tcp-frame <<'EOF'
tcp_silent       | 1460 | Timeout.           | no  | tcp-frame U framing=net cmd=0x0000 len=12 frame=ok answer-cmd=- answer-len=0 fault=tcp_silent
tcp_short        | 1460 | Timeout.           | no  | tcp-frame U framing=net cmd=0x0000 len=12 frame=ok answer-cmd=0x0000 answer-len=12 fault=tcp_short
probe_status     | 1006 | Connection failed. | no  | tcp-frame U framing=net cmd=0x0000 len=12 frame=ok answer-cmd=0x8006 answer-len=62 fault=probe_status
set_ip_wrong_cmd | 1006 | Connection failed. | yes | tcp-frame U framing=net cmd=0x0000 len=12 frame=ok answer-cmd=0x0000 answer-len=62 fault=none; tcp-frame U framing=net cmd=0x0021 len=28 frame=ok answer-cmd=0x0022 answer-len=12 fault=set_ip_wrong_cmd
EOF
}

# The settings line of the text dialogue for .73/24 (the fourth unit).
scenario_ozu() {
  run_fault_table ozu tcp-line <<'EOF'
tcp_silent   | 1460 | Timeout.           | no | tcp-line U line="#DTr" answer="" fault=tcp_silent
tcp_short    | 1460 | Timeout.           | no | tcp-line U line="#DTr" answer="DT" fault=tcp_short
identify_dtx | 1006 | Connection failed. | no | tcp-line U line="#DTr" answer="DTx\n" fault=identify_dtx
nswo_refused | 4317 | Operation failed.  | no | tcp-line U line="#DTr" answer="DTr\n" fault=none; tcp-line U line="#NSwO00I0AC80149MFFFFFF00G00000000" answer="ERR\n" fault=nswo_refused
EOF
  # Without --json the failure is one line on the error output, the message
  # and the code's text; the output says where the new search shows the unit.
  assign_run "$SEARCH_TMP/out.txt" 10.200.1.23 --ip 10.200.1.73 --mask 255.255.255.0
  lab_expect "ozu nswo_refused, human output" \
    "1 Unit 02564F000004 is now at 10.200.1.23 (Online, Static IP)." \
    "$ASSIGN_RC $(cat "$SEARCH_TMP/out.txt")"
  lab_expect "ozu nswo_refused, the failure on the error output" \
    "$ASSIGN_FAILED_TEXT Operation failed." "$(tail -n 1 "$SEARCH_TMP/out.txt.err")"
}

# Taken but not acknowledged: the broadcast has no failure of its own, so
# the result is 0, but the command says nobody acknowledged and fails; its
# own search then finds the unit moved.
scenario_mac_no_ack() {
  lab_pc_addr 1
  lab_add_units_ns units 1 10.200.1.30 10.200.1.80
  echo '{"units": [{"address": "10.200.1.30", "preset": "generic", "faults": ["mac_no_ack"]}]}' \
    >"$SEARCH_TMP/units.json"
  sim_start units "$SEARCH_TMP/units.json"
  assign_run "$SEARCH_TMP/out.json" 10.200.1.30 --ip 10.200.1.80 --mask 255.255.255.0 --json
  lab_expect "mac_no_ack: exit status" 1 "$ASSIGN_RC"
  lab_expect "mac_no_ack: the command says why" \
    "No unit acknowledged the settings sent to MAC 02564F000001." "$(cat "$SEARCH_TMP/out.json.err")"
  assign_json_load "$SEARCH_TMP/out.json"
  assign_expect_fields mac_no_ack <<'EOF'
success           false
result            0
path              mac
acknowledgements  0
messages.count    0
found.ip          10.200.1.80
found.mac         02564F000001
EOF
  lab_expect "mac_no_ack: the broadcast reached the unit" \
    "mac-assign from=10.200.1.1:51454 mac=02564F000001 dhcp=0 ip=10.200.1.80 mask=255.255.255.0 gateway=0.0.0.0 units=1 matched=1" \
    "$(sim_lines units mac-assign)"
  lab_expect "mac_no_ack: which kept quiet" "noreply unit=10.200.1.30 name=u1 cmd=0x0901 fault=mac_no_ack" \
    "$(sim_lines units "noreply ")"
  lab_expect "mac_no_ack: no acknowledgement sent" 0 "$(sim_count units "reply unit=10.200.1.30 name=u1 to=10.200.1.1:51454 magic=0x98E1 cmd=0x0901")"
  lab_expect "mac_no_ack: and moved" "move unit=u1 from=10.200.1.30 to=10.200.1.80" \
    "$(sim_lines units move)"
}

assign_scenarios mota7 plx4 ozu mac_no_ack
