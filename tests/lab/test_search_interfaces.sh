#!/usr/bin/env bash
# lab-timeout: 60
# A PC with eight interfaces: the search broadcasts from the first six in
# interface order (not address order) and from no other, and a unit heard
# on several interfaces is listed once per interface it answered on.
set -euo pipefail
# shellcheck source=tests/lab/search_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/search_lib.sh"
search_lib_init

# Segments out of order, so that interface order and address order differ.
segments=(8 3 5 1 7 2 6 4)
for seg in "${segments[@]}"; do lab_pc_addr "$seg"; done
mapfile -t pc_addrs < <(lab_pc_addresses)
lab_expect "the PC has eight addresses" 8 "${#pc_addrs[@]}"

# "every" hears all eight segments, "two" only segments 3 and 5 (searched),
# "late" only segments 6 and 4 (the seventh and eighth interface).
lab_add_units_ns every 1 "$(lab_addr 1 10)"
for seg in 8 3 5 7 2 6 4; do lab_units_attach every "$seg"; done
lab_add_units_ns two 3 "$(lab_addr 3 20)"
lab_units_attach two 5
lab_add_units_ns late 6 "$(lab_addr 6 30)"
lab_units_attach late 4
for unit in "every $(lab_addr 1 10)" "two $(lab_addr 3 20)" "late $(lab_addr 6 30)"; do
  read -r name address <<<"$unit"
  echo "{\"units\": [{\"address\": \"$address\", \"name\": \"$name\"}]}" >"$SEARCH_TMP/$name.json"
  sim_start "$name" "$SEARCH_TMP/$name.json"
done

search_run "$SEARCH_TMP/out.json" --json
lab_expect "exit status" 0 "$SEARCH_RC"
json_load "$SEARCH_TMP/out.json"

requests() {
  local addr
  for addr in "$@"; do echo "$addr:51454 -> 255.255.255.255:51455 len=12 frame=ok"; done | sort
}
lab_expect "requests came from the first six interfaces, one each" \
  "$(requests "${pc_addrs[@]:0:6}")" "$(sim_search_requests every)"
lab_expect "the unit on segments 3 and 5 heard those two" \
  "$(requests "$(lab_addr 3 1)" "$(lab_addr 5 1)")" "$(sim_search_requests two)"
lab_expect "nothing reached the seventh and eighth interface's segments" "" \
  "$(sim_search_requests late)"

sorted() { printf '%s\n' "$@" | sort | tr '\n' ' ' | sed 's/ $//'; }
json_expect_fields <<EOF
$(lab_addr 1 10) listed      6
$(lab_addr 1 10) local_addrs $(sorted "${pc_addrs[@]:0:6}")
$(lab_addr 3 20) listed      2
$(lab_addr 3 20) local_addrs $(sorted "$(lab_addr 3 1)" "$(lab_addr 5 1)")
$(lab_addr 6 30) listed      <absent>
EOF
statuses=$("$LAB_PYTHON" -c 'import json,sys; print(sorted({u["status"] for u in json.load(open(sys.argv[1]))}))' \
  "$SEARCH_TMP/out.json")
lab_expect "every listing was tested and is online" "[1]" "$statuses"
lab_expect "units found" 8 "${J[count]}"

lab_summary
