#!/usr/bin/env bash
# lab-timeout: 90
# A unit command finds its unit fast: one search request straight to the
# unit's address and no broadcast when it answers; when the unit ignores the
# direct request, the broadcast search, ended as soon as the unit answered
# (well before the 3 s window). An address no unit holds still waits the
# window out. assign-ip without --mask takes the PC's subnet mask.
set -euo pipefail
# shellcheck source=tests/lab/search_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/search_lib.sh"
# shellcheck source=tests/lab/unit_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/unit_lib.sh"
search_lib_init

DIRECT=10.200.1.20
DEAF=10.200.1.21   # ignores a search sent to its own address
lab_pc_addr 1
lab_add_units_ns units 1 "$DIRECT" "$DEAF" 10.200.1.30 10.200.1.40
cat >"$SEARCH_TMP/units.json" <<EOF
{"units": [{"address": "$DIRECT", "name": "direct"},
           {"address": "$DEAF", "name": "deaf", "faults": ["broadcast_only"]}]}
EOF
sim_start units "$SEARCH_TMP/units.json"

# timed OUT ARGS...: ctl_run with CTL_MS the wall time in ms.
timed() {
  local t0 t1
  t0=$(date +%s%N)
  ctl_run "$@"
  t1=$(date +%s%N)
  CTL_MS=$(((t1 - t0) / 1000000))
}
log_from() { tail -n +"$(($1 + 1))" "$SEARCH_TMP/units.log"; }
broadcasts_since() {
  log_from "$1" | grep -cE '^udp [^ ]+ -> (255\.255\.255\.255|10\.200\.1\.255):51455 .*cmd=0x0900' || true
}
directs_since() {
  log_from "$1" | grep -cE "^udp [^ ]+ -> $2:51455 .*cmd=0x0900" || true
}
under() { [ "$2" -lt "$1" ] && echo yes || echo "no: $2 ms"; }

echo "== a unit that answers the direct request"
for command in "serial get" "info get"; do
  read -r -a words <<<"$command"
  mark=$(wc -l <"$SEARCH_TMP/units.log")
  timed "$SEARCH_TMP/out.txt" "${words[@]}" "$DIRECT"
  lab_expect "$command: exit status" 0 "$CTL_RC"
  lab_expect_match "$command: the unit's location" "Unit 02564F000001 is at $DIRECT \(Online" \
    "$(tail -n 1 "$SEARCH_TMP/out.txt")"
  lab_expect "$command: one direct request" 1 "$(directs_since "$mark" "$DIRECT")"
  lab_expect "$command: no broadcast" 0 "$(broadcasts_since "$mark")"
  lab_expect "$command: well under a second" yes "$(under 1000 "$CTL_MS")"
done

echo "== a unit that ignores the direct request"
mark=$(wc -l <"$SEARCH_TMP/units.log")
timed "$SEARCH_TMP/deaf.txt" serial get "$DEAF"
lab_expect "fallback: exit status" 0 "$CTL_RC"
lab_expect_match "fallback: the unit's location" "Unit 02564F000002 is at $DEAF \(Online" \
  "$(tail -n 1 "$SEARCH_TMP/deaf.txt")"
lab_expect "fallback: the direct request went first" 1 "$(directs_since "$mark" "$DEAF")"
lab_expect "fallback: then a broadcast" 1 "$(broadcasts_since "$mark")"
lab_expect "fallback: the broadcast ended once the unit answered" yes "$(under 2000 "$CTL_MS")"

echo "== no unit at the address"
mark=$(wc -l <"$SEARCH_TMP/units.log")
timed "$SEARCH_TMP/none.txt" serial get 10.200.1.30
lab_expect "absent: exit status and message" "1 volmctl: no unit found at 10.200.1.30" \
  "$CTL_RC $(cat "$SEARCH_TMP/none.txt.err")"
lab_expect "absent: the whole window was listened to" yes \
  "$([ "$CTL_MS" -ge 3000 ] && echo yes || echo "no: $CTL_MS ms")"
lab_expect "absent: a broadcast after the direct request" "1 1" \
  "$(directs_since "$mark" 10.200.1.30) $(broadcasts_since "$mark")"

echo "== assign-ip without --mask"
mark=$(wc -l <"$SEARCH_TMP/units.log")
timed "$SEARCH_TMP/assign.json" assign-ip "$DIRECT" --ip 10.200.1.40 --json
lab_expect "assign-ip: exit status" 0 "$CTL_RC"
lab_expect "assign-ip: the mask taken is said" \
  "volmctl: subnet mask 255.255.255.0 (this PC's subnet 10.200.1.0)" \
  "$(head -n 1 "$SEARCH_TMP/assign.json.err")"
lab_expect_match "assign-ip: the unit took the subnet's mask" \
  "ip=10.200.1.40 mask=255.255.255.0 " "$(sim_lines units settings | tail -n 1)"
assign_json_load "$SEARCH_TMP/assign.json"
assign_expect_fields "assign-ip" <<'EOF'
success        true
settings.mask  255.255.255.0
found.ip       10.200.1.40
EOF
lab_expect "assign-ip: no broadcast to find the unit first" 1 "$(directs_since "$mark" "$DIRECT")"
echo "assign-ip took $CTL_MS ms"
lab_summary
