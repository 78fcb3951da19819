#!/usr/bin/env bash
# lab-timeout: 240
# volmctl backup / restore / restart on a unit of every family: a backup
# taken, the unit's serial settings and identity changed where its family
# allows, the backup restored, and a second backup equal to the first. A
# restore refuses another format, a unit of another MAC (without --to) or
# of another family, sending nothing; --network moves a unit back. restart
# waits until the unit answers again.
set -euo pipefail
# shellcheck source=tests/lab/search_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/search_lib.sh"
# shellcheck source=tests/lab/unit_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/unit_lib.sh"
search_lib_init

lab_pc_addr 1
lab_add_units_ns units 1 10.200.1.20 10.200.1.21 10.200.1.22 10.200.1.23 10.200.1.24 \
  10.200.1.40
cat >"$SEARCH_TMP/units.json" <<'EOF'
{"units": [{"address": "10.200.1.20", "preset": "generic"},
           {"address": "10.200.1.21", "preset": "mota7"},
           {"address": "10.200.1.22", "preset": "ozu"},
           {"address": "10.200.1.23", "preset": "plx4"},
           {"address": "10.200.1.24", "preset": "brask_kvelo"}]}
EOF
sim_start units "$SEARCH_TMP/units.json"
log_lines() { wc -l <"$SEARCH_TMP/units.log"; }
changes_since() {
  tail -n +"$(($1 + 1))" "$SEARCH_TMP/units.log" |
    grep -cE '^(settings|mac-assign|serial .*cmd=0x0913|restart) |^http .*method=POST' || true
}

echo "== backup, change, restore, backup again: every family"
# unit | what the restore did to the serial settings, the identity and the
# network settings (9600 baud is outside MOTA7's range; OZU and PLX4 rates
# are fixed; BRASK-KVELO keeps its identity)
while IFS='|' read -r unit restored; do
  ctl_run "$SEARCH_TMP/b1.json" backup "$unit"
  lab_expect "$unit backup: exit status" 0 "$CTL_RC"
  lab_expect "$unit backup: the format, MAC, network and identity" \
    "volm-unit-backup/1 $unit 128" \
    "$(python3 -c '
import json, sys
j = json.load(open(sys.argv[1]))
print(j["format"], j["network"]["ip"], len(j["identity"]["bytes"]))' "$SEARCH_TMP/b1.json")"
  # What the family lets be changed; refusals are fine here.
  ctl_run "$SEARCH_TMP/c.txt" serial set "$unit" --baud 9600
  ctl_run "$SEARCH_TMP/c.txt" info set "$unit" --model ZZ9 --sdata changed --yes
  ctl_run "$SEARCH_TMP/r.json" restore "$SEARCH_TMP/b1.json" --yes --json
  lab_expect "$unit restore: exit status" 0 "$CTL_RC"
  lab_expect "$unit restore: the parts written" "$restored" "$(python3 -c '
import json, sys
p = json.load(open(sys.argv[1]))["parts"]
print(p["serial"]["result"], p["identity"]["result"], p["network"]["result"])' "$SEARCH_TMP/r.json")"
  ctl_run "$SEARCH_TMP/b2.json" backup "$unit" -o "$SEARCH_TMP/b2-file.json"
  lab_expect "$unit backup to a file: exit status and output" "0 " "$CTL_RC $(cat "$SEARCH_TMP/b2.json")"
  lab_expect "$unit: as before" "$(cat "$SEARCH_TMP/b1.json")" "$(cat "$SEARCH_TMP/b2-file.json")"
  # Restoring what the unit has now writes nothing.
  mark=$(log_lines)
  ctl_run "$SEARCH_TMP/r2.txt" restore "$SEARCH_TMP/b2-file.json" --yes
  lab_expect "$unit restore of the same: exit status" 0 "$CTL_RC"
  lab_expect_match "$unit restore of the same: nothing written" "^serial: (unchanged|skipped).*
identity: unchanged
network: skipped \(give --network\)" "$(cat "$SEARCH_TMP/r2.txt")"
  lab_expect "$unit restore of the same: nothing sent but reads" 0 "$(changes_since "$mark")"
done <<'EOF'
10.200.1.20|written written skipped
10.200.1.21|unchanged written skipped
10.200.1.22|skipped written skipped
10.200.1.23|skipped written skipped
10.200.1.24|written unchanged skipped
EOF
ctl_run "$SEARCH_TMP/generic.json" backup 10.200.1.20
lab_expect "the generic unit's serial settings are in its backup" "true generic" \
  "$(python3 -c '
import json, sys
j = json.load(open(sys.argv[1]))
print(str(j["serial"]["read"]).lower(), j["serial"]["path"])' "$SEARCH_TMP/generic.json")"

echo "== refusals send nothing"
ctl_run "$SEARCH_TMP/mota7.json" backup 10.200.1.21
echo '{"format": "something-else/1"}' >"$SEARCH_TMP/other.json"
mark=$(log_lines)
# arguments | the message
while IFS='|' read -r options expected; do
  read -r -a args <<<"$options"
  ctl_run "$SEARCH_TMP/refused.txt" restore "${args[@]}" --yes
  lab_expect "restore $options: exit status" 2 "$CTL_RC"
  lab_expect "restore $options: why" "$expected" "$(tail -n 1 "$SEARCH_TMP/refused.txt.err")"
done <<EOF
$SEARCH_TMP/other.json|volmctl: $SEARCH_TMP/other.json is not a unit backup ("format": "volm-unit-backup/1")
$SEARCH_TMP/generic.json --to 10.200.1.21|volmctl: the unit at 10.200.1.21 is of another family (KVELO5, mota7) than the backup (KVELO5, generic)
EOF
lab_expect "refusals: nothing written" 0 "$(changes_since "$mark")"
# The same family, another unit: only with --to.
python3 -c '
import json, sys
j = json.load(open(sys.argv[1])); j["mac"] = "02564F0000AA"
json.dump(j, open(sys.argv[2], "w"))' "$SEARCH_TMP/generic.json" "$SEARCH_TMP/foreign-mac.json"
ctl_run "$SEARCH_TMP/refused.txt" restore "$SEARCH_TMP/foreign-mac.json" --yes
lab_expect "another MAC: exit status" 2 "$CTL_RC"
lab_expect "another MAC: why" \
  "volmctl: the unit at 10.200.1.20 is 02564F000001, the backup is of 02564F0000AA; give --to 10.200.1.20 to restore it there all the same" \
  "$(tail -n 1 "$SEARCH_TMP/refused.txt.err")"
ctl_run "$SEARCH_TMP/to.txt" restore "$SEARCH_TMP/foreign-mac.json" --to 10.200.1.20 --yes
lab_expect "another MAC with --to: exit status" 0 "$CTL_RC"

echo "== --network"
ctl_run "$SEARCH_TMP/moved.txt" assign-ip 10.200.1.21 --ip 10.200.1.40 --mask 255.255.255.0
lab_expect "moved away first" 0 "$CTL_RC"
ctl_run "$SEARCH_TMP/net.json" restore "$SEARCH_TMP/mota7.json" --to 10.200.1.40 --network --yes --json
lab_expect "restore --network: exit status" 0 "$CTL_RC"
lab_expect "restore --network: the unit is back" "written 10.200.1.21" \
  "$(python3 -c '
import json, sys
j = json.load(open(sys.argv[1]))
print(j["parts"]["network"]["result"], j["found"]["ip"])' "$SEARCH_TMP/net.json")"

echo "== restart"
mark=$(log_lines)
ctl_run "$SEARCH_TMP/restart.txt" restart 10.200.1.20 --yes
lab_expect "restart: exit status" 0 "$CTL_RC"
lab_expect_match "restart: answers again" \
  "^Unit 02564F000001 restarted; it answers again at 10\.200\.1\.20 \(Online, Static IP\) after [0-9.]+ s\.$" \
  "$(cat "$SEARCH_TMP/restart.txt")"
lab_expect "restart: one restart command" 1 \
  "$(tail -n +"$((mark + 1))" "$SEARCH_TMP/units.log" | grep -c '^restart unit=u1 ' || true)"
# Every family restarts the same way (10.200.1.21 moved back above).
for unit in 10.200.1.21 10.200.1.22 10.200.1.23 10.200.1.24; do
  ctl_run "$SEARCH_TMP/restart.txt" restart "$unit" --yes
  lab_expect_match "restart $unit: answers again" "^0 Unit [0-9A-F]{12} restarted; it answers again at $unit " \
    "$CTL_RC $(cat "$SEARCH_TMP/restart.txt")"
done
ctl_run "$SEARCH_TMP/restart.txt" restart 10.200.1.20
lab_expect "restart without --yes and no terminal: not confirmed" 3 "$CTL_RC"
ctl_run "$SEARCH_TMP/restart.txt" restart 10.200.1.99 --yes
lab_expect "restart of no unit" "1 volmctl: no unit found at 10.200.1.99" \
  "$CTL_RC $(cat "$SEARCH_TMP/restart.txt.err")"
lab_summary
