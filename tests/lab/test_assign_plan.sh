#!/usr/bin/env bash
# lab-timeout: 180
# `volmctl assign-ip --plan FILE.csv`: units of every path (framed TCP,
# text dialogue, by MAC) get their planned settings, one already at them is
# left alone, a unit not on the network is reported; the same plan run again
# sends nothing but a search. A bad plan exits 2 and sends nothing at all.
set -euo pipefail
# shellcheck source=tests/lab/search_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/search_lib.sh"
# shellcheck source=tests/lab/assign_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/assign_lib.sh"
search_lib_init

lab_pc_addr 1
lab_add_units_ns units 1 10.200.1.20 10.200.1.21 10.200.1.23 10.200.1.24 10.200.1.25 \
  10.200.1.70 10.200.1.71 10.200.1.73 10.200.1.74
cat >"$SEARCH_TMP/units.json" <<'EOF'
{"units": [{"address": "10.200.1.20", "preset": "mota7"},
           {"address": "10.200.1.21", "preset": "plx4"},
           {"address": "10.200.1.23", "preset": "ozu"},
           {"address": "10.200.1.24", "preset": "generic"},
           {"address": "10.200.1.25", "preset": "generic",
            "current": {"dhcp": false, "ip": "10.200.1.25", "mask": "255.255.255.0",
                        "gateway": "0.0.0.0"}}]}
EOF
sim_start units "$SEARCH_TMP/units.json"

plan_run() {
  local out=$1
  shift
  if lab_exec pc "$VOLMCTL" assign-ip --plan "$@" </dev/null >"$out" 2>"$out.err"; then
    PLAN_RC=0
  else
    PLAN_RC=$?
  fi
}
log_lines() { wc -l <"$SEARCH_TMP/units.log"; }
sent_since() {
  tail -n +"$(($1 + 1))" "$SEARCH_TMP/units.log" | grep -cE '^(settings|mac-assign|tcp-frame|tcp-line|http) ' || true
}

echo "== a bad plan sends nothing"
# plan lines (\n between) | options | the first problem named
while IFS='|' read -r plan options expected; do
  printf '%b' "$plan" >"$SEARCH_TMP/bad.csv"
  read -r -a args <<<"$options"
  mark=$(log_lines)
  plan_run "$SEARCH_TMP/bad.txt" "$SEARCH_TMP/bad.csv" "${args[@]}"
  lab_expect "bad plan [$expected]: exit status" 2 "$PLAN_RC"
  lab_expect "bad plan [$expected]: nothing on the output" "" "$(cat "$SEARCH_TMP/bad.txt")"
  lab_expect "bad plan [$expected]: the problem" "volmctl: $SEARCH_TMP/bad.csv $expected" \
    "$(head -n 1 "$SEARCH_TMP/bad.txt.err")"
  lab_expect "bad plan [$expected]: says nothing was sent" "volmctl: nothing was sent" \
    "$(tail -n 1 "$SEARCH_TMP/bad.txt.err")"
  lab_expect "bad plan [$expected]: not even a search" "$mark" "$(log_lines)"
done <<'EOF'
mac,ip\n02564F000001,10.200.1.70\n02-56-4f-00-00-01,10.200.1.71\n||line 3: MAC 02564F000001 is planned on line 2 already
mac,ip\n02564F000001,10.200.1.70\n02564F000002,10.200.1.70\n||line 3: address 10.200.1.70 is planned on line 2 already
mac,ip,mask\n02564F000001,10.203.0.5,255.255.0.0\n||line 2: 10.203.0.5/255.255.0.0 is on none of this PC's subnets; give --yes to go on
mac,ip\n02564F00000G,10.200.1.70\n||line 2: "02564f00000g" is not a MAC address
mac,ip\n02564F000001,10.200.1.255\n||line 2: "10.200.1.255" is not a usable unit address (or dhcp)
mac,ip,mask\n02564F000001,10.200.1.70,255.0.255.0\n||line 2: "255.0.255.0" is not a usable subnet mask for 10.200.1.70
mac,address\n02564F000001,10.200.1.70\n||line 1: unknown column "address" (the columns are mac,ip,mask,gateway)
mac,ip\n02564F000001\n||line 2: 1 fields where the header has 2
mac,ip\n"02564F000001,10.200.1.70\n||line 2: a quote is not closed
mac,ip\n||the plan has no rows
EOF
mark=$(log_lines)
plan_run "$SEARCH_TMP/bad.txt" "$SEARCH_TMP/no-such-plan.csv"
lab_expect "missing plan: exit status and message" \
  "2 volmctl: $SEARCH_TMP/no-such-plan.csv cannot be read" "$PLAN_RC $(cat "$SEARCH_TMP/bad.txt.err")"
lab_expect "missing plan: nothing sent" "$mark" "$(log_lines)"

echo "== the plan"
cat >"$SEARCH_TMP/plan.csv" <<'EOF'
mac,ip,mask,gateway
02-56-4F-00-00-01,10.200.1.70,255.255.255.0,10.200.1.254
02564F000002,10.200.1.71,,
02564f000003,10.200.1.73,255.255.255.0,10.200.1.1
"02:56:4F:00:00:04",10.200.1.74,,
02564F000005,10.200.1.25,255.255.255.0,0.0.0.0
EOF
plan_run "$SEARCH_TMP/first.txt" "$SEARCH_TMP/plan.csv"
lab_expect "first run: exit status" 0 "$PLAN_RC"
lab_expect "first run: a line per row" \
  "02564F000001 -> 10.200.1.70/255.255.255.0 gateway 10.200.1.254: done; found at 10.200.1.70 (Online, Static IP)
02564F000002 -> 10.200.1.71/255.255.255.0 gateway 0.0.0.0: done; found at 10.200.1.71 (Online, Static IP)
02564F000003 -> 10.200.1.73/255.255.255.0 gateway 10.200.1.1: done; found at 10.200.1.73 (Online, Static IP)
02564F000004 -> 10.200.1.74/255.255.255.0 gateway 0.0.0.0: done; found at 10.200.1.74 (Online, Static IP)
02564F000005 -> 10.200.1.25/255.255.255.0 gateway 0.0.0.0: unchanged; found at 10.200.1.25 (Online, Static IP)" \
  "$(cat "$SEARCH_TMP/first.txt")"
lab_expect "first run: each unit by its family's path" \
  "settings unit=u1 via=dev-frames dhcp=0 ip=10.200.1.70 mask=255.255.255.0 gateway=10.200.1.254 address=10.200.1.70
settings unit=u2 via=net-frames dhcp=0 ip=10.200.1.71 mask=255.255.255.0 gateway=0.0.0.0 address=10.200.1.71
settings unit=u3 via=text dhcp=0 ip=10.200.1.73 mask=255.255.255.0 gateway=10.200.1.1 address=10.200.1.73
settings unit=u4 via=mac dhcp=0 ip=10.200.1.74 mask=255.255.255.0 gateway=0.0.0.0 address=10.200.1.74" \
  "$(sim_lines units settings)"

echo "== the same plan again"
mark=$(log_lines)
plan_run "$SEARCH_TMP/second.json" "$SEARCH_TMP/plan.csv" --json
lab_expect "second run: exit status" 0 "$PLAN_RC"
lab_expect "second run: every row unchanged" "unchanged unchanged unchanged unchanged unchanged" \
  "$(python3 -c '
import json, sys
print(" ".join(json.loads(l)["result"] for l in open(sys.argv[1])))' "$SEARCH_TMP/second.json")"
lab_expect "second run: a JSON object per row" \
  '{"line": 2, "mac": "02564F000001", "dhcp": false, "ip": "10.200.1.70", "found_at": "10.200.1.70", "reason": null}' \
  "$(head -n 1 "$SEARCH_TMP/second.json" | python3 -c '
import json, sys
j = json.load(sys.stdin)
print(json.dumps({"line": j["line"], "mac": j["mac"], "dhcp": j["planned"]["dhcp"], "ip": j["planned"]["ip"],
                  "found_at": j["found_at"], "reason": j["reason"]}))')"
lab_expect "second run: nothing sent but the search" 0 "$(sent_since "$mark")"
lab_expect "second run: one search" 1 \
  "$(tail -n +"$((mark + 1))" "$SEARCH_TMP/units.log" | grep -c '^udp .*-> 255\.255\.255\.255:51455 .*cmd=0x0900' || true)"

echo "== a unit that is not there"
printf 'mac,ip,mask,gateway\r\n02564F000001,10.200.1.70,,10.200.1.254\r\n02564F0000AA,dhcp,,\r\n' \
  >"$SEARCH_TMP/missing.csv"
mark=$(log_lines)
plan_run "$SEARCH_TMP/missing.txt" "$SEARCH_TMP/missing.csv"
lab_expect "not found: exit status" 1 "$PLAN_RC"
lab_expect "not found: reported" \
  "02564F000001 -> 10.200.1.70/255.255.255.0 gateway 10.200.1.254: unchanged; found at 10.200.1.70 (Online, Static IP)
02564F0000AA -> dhcp: not found; found at nowhere" "$(cat "$SEARCH_TMP/missing.txt")"
lab_expect "not found: nothing sent" 0 "$(sent_since "$mark")"
lab_summary
