#!/usr/bin/env bash
# lab-timeout: 30
# `volmctl search` on a PC without a usable address (nothing up but
# loopback; one interface with an address is down): no search runs, so the
# answer comes at once, exit 0, with the no-device advice or an empty JSON
# array, and nothing goes out. And the command line's usage errors exit 2.
set -euo pipefail
# shellcheck source=tests/lab/search_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/search_lib.sh"
search_lib_init

lab_pc_addr 1
lab_exec pc ip link set "$LAB_IF" down
lab_add_units_ns units 1 "$(lab_addr 1 10)"
echo "{\"units\": [{\"address\": \"$(lab_addr 1 10)\"}]}" >"$SEARCH_TMP/units.json"
sim_start units "$SEARCH_TMP/units.json"

echo "== no usable address"
start_ms=$(volmctl_start_ms)
# options | expected output
while IFS='|' read -r options expected; do
  read -r -a args <<<"$options"
  search_run "$SEARCH_TMP/out" "${args[@]}"
  lab_expect "search $options: exit status" 0 "$SEARCH_RC"
  lab_expect "search $options: output" "$expected" "$(cat "$SEARCH_TMP/out")"
  lab_expect "search $options: answered well under a second" yes \
    "$([ "$SEARCH_MS" -lt $((1000 + start_ms)) ] && echo yes ||
      echo "no: $SEARCH_MS ms, $start_ms ms of them to start")"
done <<EOF
|$SEARCH_NO_DEVICE_TEXT
--json|[]
--filter KVELO5 --name x*|$SEARCH_NO_DEVICE_TEXT
EOF
lab_expect "nothing reached the units" "" "$(sim_search_requests units)"

echo "== usage errors"
# arguments | expected exit status (run in the PC namespace all the same)
while IFS='|' read -r options status; do
  read -r -a args <<<"$options"
  if lab_exec pc "$VOLMCTL" "${args[@]}" >"$SEARCH_TMP/usage.out" 2>"$SEARCH_TMP/usage.err"; then
    rc=0
  else
    rc=$?
  fi
  lab_expect "volmctl $options: exit status" "$status" "$rc"
  if [ "$status" = 2 ]; then
    lab_expect "volmctl $options: says why on the error output" yes \
      "$([ -s "$SEARCH_TMP/usage.err" ] && echo yes || echo no)"
  fi
done <<'EOF'
|2
frobnicate|2
search --bogus|2
search --filter|2
search --name|2
search extra|2
search --json --json=maybe|2
search --help|0
EOF
lab_expect_match "help names the options" "--filter.*--name.*--json" \
  "$(lab_exec pc "$VOLMCTL" search --help | tr '\n' ' ')"
lab_expect "no usage error searched" "" "$(sim_search_requests units)"

lab_summary
