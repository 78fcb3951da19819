#!/usr/bin/env bash
# lab-timeout: 60
# Which units a search keeps: the family filter compares the beginning of the
# family text (volmctl's own default is "KVELO"; "KVELO5" is what the search
# falls back to for a worker given none), and the name pattern with * and ?
# is matched against "device name-model".
set -euo pipefail
# shellcheck source=tests/lab/search_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/search_lib.sh"
search_lib_init

lab_pc_addr 1
lab_add_units_ns units 1 "$(lab_addr 1 8)/29" "$(lab_foreign_addr 1 10)"

cat >"$SEARCH_TMP/units.json" <<'EOF'
{"units": [
  {"address": "10.200.1.10", "family": "KVELO", "ident": {"device_name": "KVELO-OLD"}},
  {"address": "10.200.1.11", "family": "KVELO5", "preset": "mota7"},
  {"address": "10.200.1.12", "family": "KVELO5X", "preset": "motu7"},
  {"address": "10.200.1.13", "family": "KVELO9", "preset": "plx4"},
  {"address": "10.200.1.14", "family": "KVEL", "preset": "ozu"},
  {"address": "10.200.1.15", "family": "OTHER", "preset": "mota7",
   "ident": {"device_name": "MOTA7-XX"}},
  {"address": "10.201.1.10", "family": "KVELO5", "preset": "brask_kvelo",
   "ident": {"device_name": "MOZZ7-GW"}}
]}
EOF
sim_start units "$SEARCH_TMP/units.json"

# Each case: a name, the volmctl options, and the addresses expected in
# list order.
while IFS='|' read -r what options expected; do
  read -r -a args <<<"$options"
  search_run "$SEARCH_TMP/out.json" --json "${args[@]}"
  lab_expect "$what: exit status" 0 "$SEARCH_RC"
  json_load "$SEARCH_TMP/out.json"
  lab_expect "$what" "$expected" "${J[order]}"
done <<'EOF'
family KVELO5 leaves out family KVELO|--filter KVELO5|10.200.1.11 10.200.1.12 10.201.1.10
family KVELO takes it, name with ? and *|--filter KVELO --name ?????-*-?1|10.200.1.10 10.200.1.11 10.200.1.12
EOF
lab_expect "a search per case" 2 "$(sim_search_requests units | wc -l)"

lab_summary
