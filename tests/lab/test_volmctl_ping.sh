#!/usr/bin/env bash
# lab-timeout: 60
# `volmctl ping` in the lab's PC: an address that answers, one that is asked
# but keeps quiet (its namespace ignores echo requests), one nobody holds,
# one the PC has no route to, and texts that are no address (a usage error,
# exit 2). The program's
# own texts and exit statuses; the unit namespaces' ICMP counters show which
# echo requests really went out.
set -euo pipefail
# shellcheck source=tests/lab/assign_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/assign_lib.sh"
search_lib_init

declare -A TEXT=(
  [ok]="Ping was succesful."
  [failed]="Ping failed! IP address is not valid or device is disconnected."
)

lab_pc_addr 1 # pc0 = 10.200.1.1/24
lab_add_units_ns units 1 10.200.1.10
lab_add_units_ns quiet 1 10.200.1.11
no_echo_answers quiet

# The program's own start (Wine's, for the Windows program) is not the ping's.
start_ms=$(volmctl_start_ms)

# address | output | exit status | echoes reaching "units" and "quiet" after it
# | longest wall time (ms) | shortest
while IFS='|' read -r address expected status echoes longest shortest; do
  [ -n "$address" ] || continue
  t0=$(date +%s%N)
  rc=0
  out=$(lab_exec pc "$VOLMCTL" ping "$address" 2>&1) || rc=$?
  ms=$((($(date +%s%N) - t0) / 1000000))
  if [ "$expected" = usage ]; then
    # Text that is no address is a usage error naming the argument; no echo goes out.
    lab_expect "ping $address: exit status and message" \
      "$status IP: \"$address\" is not an IPv4 address (a.b.c.d)" "$rc $(head -n 1 <<<"$out")"
  else
    lab_expect "ping $address: exit status and output" "$status ${TEXT[$expected]}" "$rc $out"
  fi
  lab_expect "ping $address: echo requests received so far" "$echoes" \
    "$(icmp_echoes_in units) $(icmp_echoes_in quiet)"
  lab_expect "ping $address: took $shortest..$longest ms" yes \
    "$([ "$ms" -ge "$shortest" ] && [ "$ms" -le $((longest + start_ms)) ] && echo yes ||
      echo "no: $ms ms, $start_ms ms of them to start")"
done <<'EOF'
10.200.1.10|ok|0|1 0|900|0
10.200.1.11|failed|1|1 1|1900|950
10.200.1.12|failed|1|1 1|1900|950
10.201.1.10|failed|1|1 1|900|0
10.200.1.256|usage|2|1 1|900|0
10.200.1|usage|2|1 1|900|0
not-an-address|usage|2|1 1|900|0
EOF

rc=0
out=$(lab_exec pc "$VOLMCTL" ping 2>&1) || rc=$?
lab_expect "ping without an address: usage error" 2 "$rc"
lab_expect_match "ping without an address: says what is missing" "IP is required" "$out"

lab_summary
