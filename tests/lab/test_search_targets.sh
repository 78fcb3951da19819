#!/usr/bin/env bash
# lab-timeout: 90
# `volmctl search --target`: a unit behind a router (it answers only a
# search sent to its own address; the PC reaches it by a route) is found
# only when its address or network is given, by unicast requests and no
# broadcast; units on the PC's own network answer a target as well.
# `--csv` prints the header and one RFC 4180 row per unit; `--window` sets
# how long the search listens.
set -euo pipefail
# shellcheck source=tests/lab/search_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/search_lib.sh"
# shellcheck source=tests/lab/assign_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/assign_lib.sh"
search_lib_init

ROUTED=10.202.1.20
LOCAL=10.200.1.20
lab_pc_addr 1
lab_add_units_ns units 1 "$LOCAL" "$ROUTED"
# The router: the PC sends what goes to 10.202.1.0/24 out of its segment.
lab_exec pc ip route add 10.202.1.0/24 dev "$LAB_IF"
cat >"$SEARCH_TMP/units.json" <<EOF
{"units": [{"address": "$LOCAL", "name": "local"},
           {"address": "$ROUTED", "name": "routed", "faults": ["directed_only"],
            "ident": {"device_name": "Far, \"away\""}}]}
EOF
sim_start units "$SEARCH_TMP/units.json"

addresses_of() { json_load "$1" >/dev/null 2>&1 || true; python3 -c '
import json, sys
print(" ".join(u["ip"] + ":" + str(u["status"]) for u in json.load(open(sys.argv[1]))))' "$1"; }

echo "== broadcast alone does not reach the routed unit"
search_run "$SEARCH_TMP/b.json" --json
lab_expect "broadcast: exit status" 0 "$SEARCH_RC"
lab_expect "broadcast: the local unit only" "$LOCAL:1" "$(addresses_of "$SEARCH_TMP/b.json")"
lab_expect "the routed unit ignored the broadcast" 0 "$(sim_replies_sent units "$ROUTED")"

echo "== --target"
before=$(wc -l <"$SEARCH_TMP/units.log")
# targets | units found (address:status)
while IFS='|' read -r options expected; do
  read -r -a args <<<"$options"
  search_run "$SEARCH_TMP/t.json" --json "${args[@]}"
  lab_expect "$options: exit status" 0 "$SEARCH_RC"
  lab_expect "$options: units found" "$expected" "$(addresses_of "$SEARCH_TMP/t.json")"
done <<EOF
--target $ROUTED|$ROUTED:1
--target 10.202.1.0/24|$ROUTED:1
--target $LOCAL --target 10.202.1.16/28|$LOCAL:1 $ROUTED:1
--target 10.202.1.21|
EOF
lab_expect "targets: no broadcast was sent" "" \
  "$(tail -n +"$((before + 1))" "$SEARCH_TMP/units.log" | grep 'cmd=0x0900' |
    grep -E '^udp [^ ]+ -> (255\.255\.255\.255|10\.200\.1\.255):' || true)"
lab_expect "the routed unit got one unicast request per run that named it" 3 \
  "$(tail -n +"$((before + 1))" "$SEARCH_TMP/units.log" | grep -c "^udp [^ ]* -> $ROUTED:51455 .*cmd=0x0900" || true)"

echo "== --csv"
search_run "$SEARCH_TMP/u.csv" --csv --target "$ROUTED" --target "$LOCAL"
lab_expect "csv: exit status" 0 "$SEARCH_RC"
lab_expect "csv: the header" \
  "ip,mac,status,status_text,name,id,family,device_name,model,oem_name,serial_number,firmware,dhcp,mask,gateway,baud,local_addr" \
  "$(head -n 1 "$SEARCH_TMP/u.csv" | tr -d '\r')"
lab_expect "csv: every line ends CRLF" 3 "$(grep -c $'\r$' "$SEARCH_TMP/u.csv" || true)"
lab_expect "csv: a row per unit, sorted" \
  "$LOCAL,02564F000001,1,Online|$ROUTED,02564F000002,1,Online,Far, \"away\"-G1" \
  "$(python3 -c '
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline="")))[1:]
print(",".join(rows[0][:4]) + "|" + ",".join(rows[1][:5]))' "$SEARCH_TMP/u.csv")"
lab_expect "csv: a field with a comma and quotes is quoted, its quotes doubled" 1 \
  "$(grep -c ',"Far, ""away""-G1",' "$SEARCH_TMP/u.csv" || true)"
search_run "$SEARCH_TMP/none.csv" --csv --target 10.202.1.99
lab_expect "csv without units: the header alone" 1 "$(wc -l <"$SEARCH_TMP/none.csv")"

echo "== --window"
search_run "$SEARCH_TMP/w.json" --json --window 500
lab_expect "--window 500: the local unit" "$LOCAL:1" "$(addresses_of "$SEARCH_TMP/w.json")"
lab_expect "--window 500: done within a second" yes \
  "$([ "$SEARCH_MS" -lt 1000 ] && echo yes || echo "no: $SEARCH_MS ms")"
search_run "$SEARCH_TMP/w.json" --json --window 4000
lab_expect "--window 4000: listens the whole window" yes \
  "$([ "$SEARCH_MS" -ge 4000 ] && echo yes || echo "no: $SEARCH_MS ms")"

echo "== usage errors send nothing"
before=$(wc -l <"$SEARCH_TMP/units.log")
for options in "--window 499" "--window 30001" "--target 10.202.1.0/33" "--target 10.0.0.0/21" \
  "--target 10.202.1" "--csv --json"; do
  read -r -a args <<<"$options"
  search_run "$SEARCH_TMP/bad.txt" "${args[@]}"
  lab_expect "$options: exit status" 2 "$SEARCH_RC"
  lab_expect_match "$options: names the option" "^--(window|target|json|csv)" \
    "$(head -n 1 "$SEARCH_TMP/bad.txt.err")"
done
lab_expect "usage errors: nothing reached the units" "$before" "$(wc -l <"$SEARCH_TMP/units.log")"
lab_summary
