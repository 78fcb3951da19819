#!/usr/bin/env bash
# lab-timeout: 60
# Faulty search replies are dropped one by one while the reply window goes on:
# a good unit that answers late, after all of them, is still found. Replies
# with a longer payload and late replies are taken, a repeated reply lists
# its unit once; a reply after the window and a unit that stays silent are
# not. The simulator's log
# proves every reply was really sent.
set -euo pipefail
# shellcheck source=tests/lab/search_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/search_lib.sh"
search_lib_init

lab_pc_addr 1
lab_add_units_ns units 1 "$(lab_addr 1 16)/28"

# Unit .N plays the fault named in the table below; all answer at once but
# the late one (2.5 s) and the one after the window (3.6 s).
faults=(none bad_checksum request_magic payload_188 payload_196 foreign_family twice late
  after_window silent)
{
  echo '{"units": ['
  for i in "${!faults[@]}"; do
    f=${faults[$i]}
    [ "$i" -gt 0 ] && echo ","
    if [ "$f" = none ]; then list="[]"; else list="[\"$f\"]"; fi
    printf '{"address": "%s", "name": "%s", "faults": %s}' "$(lab_addr 1 $((20 + i)))" "$f" "$list"
  done
  echo ']}'
} >"$SEARCH_TMP/units.json"
sim_start units "$SEARCH_TMP/units.json"

search_run "$SEARCH_TMP/out.json" --json
lab_expect "exit status" 0 "$SEARCH_RC"
json_load "$SEARCH_TMP/out.json"
# A search lasts its whole window; nothing may cut it short.
lab_expect "the search waited out its 3 s window" yes \
  "$([ "$SEARCH_MS" -ge 3000 ] && echo yes || echo "no: $SEARCH_MS ms")"

# The reply after the window goes out 3.6 s after the request, when the
# search may already be over; wait for the simulator to have sent it.
for ((tries = 0; tries < 150; tries++)); do
  [ "$(sim_replies_sent units "$(lab_addr 1 28)")" -ge 1 ] && break
  sleep 0.02
done

# fault, times listed, replies the simulator sent
while read -r fault listed sent; do
  i=0
  while [ "${faults[$i]}" != "$fault" ]; do i=$((i + 1)); done
  unit=$(lab_addr 1 $((20 + i)))
  lab_expect "$fault: times listed" "$listed" "${J[$unit:listed]-0}"
  lab_expect "$fault: replies sent" "$sent" "$(sim_replies_sent units "$unit")"
done <<'EOF'
none 1 1
bad_checksum 0 1
request_magic 0 1
payload_188 0 1
payload_196 1 1
foreign_family 0 1
twice 1 2
late 1 1
after_window 0 1
silent 0 0
EOF
lab_expect "silent unit logged that it kept quiet" 1 \
  "$(grep -c "^noreply unit=$(lab_addr 1 29) " "$SEARCH_TMP/units.log" || true)"
lab_expect "units found" 4 "${J[count]}"

# What was taken is read right: the longer payload's block and the repeated
# reply, listed once.
json_expect_fields <<'EOF'
10.200.1.24    name         KVELO5-GW-G1
10.200.1.24    mac          02564F000005
10.200.1.24    id           VOLM-G1 (SN:SN000005)
10.200.1.24    status       1
10.200.1.24    current.ip   10.200.1.24
10.200.1.26    mac          02564F000007
10.200.1.26    status       1
10.200.1.26#2  listed       <absent>
10.200.1.27    mac          02564F000008
10.200.1.27    status       1
EOF
lab_expect "one search request: 12 bytes from port 51454 to the broadcast port" \
  "10.200.1.1:51454 -> 255.255.255.255:51455 len=12 frame=ok" "$(sim_search_requests units)"

lab_summary
