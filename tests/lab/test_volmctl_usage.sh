#!/usr/bin/env bash
# lab-timeout: 60
# volmctl refuses a malformed argument before anything goes out: exit 2, a
# line on the error output naming the argument, nothing on the output and
# not a single datagram at the unit. A misspelt command gets a suggestion;
# --version and --help answer at once.
set -euo pipefail
# shellcheck source=tests/lab/search_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/search_lib.sh"
# shellcheck source=tests/lab/unit_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/unit_lib.sh"
search_lib_init

one_unit 10.200.1.20 '"preset": "generic"'

echo "== malformed arguments"
# arguments | the first line of the error output
while IFS='|' read -r options expected; do
  read -r -a args <<<"$options"
  ctl_run "$SEARCH_TMP/usage.txt" "${args[@]}"
  lab_expect "volmctl $options: exit status" 2 "$CTL_RC"
  lab_expect "volmctl $options: nothing on the output" "" "$(cat "$SEARCH_TMP/usage.txt")"
  lab_expect "volmctl $options: names the argument" "$expected" \
    "$(head -n 1 "$SEARCH_TMP/usage.txt.err")"
done <<'EOF'
serial get 10.200.1|IP: "10.200.1" is not an IPv4 address (a.b.c.d)
serial set 10.200.1.20x --baud 9600|IP: "10.200.1.20x" is not an IPv4 address (a.b.c.d)
info get 300.1.1.1|IP: "300.1.1.1" is not an IPv4 address (a.b.c.d)
info set 10.200.1.20 --date 5-3-2019|volmctl: --date takes DD.MM.YYYY (day 0-31, month 0-12, year 0-65535), not "5-3-2019"
info set 10.200.1.20 --firmware XYZ|volmctl: --firmware takes hexadecimal digits from 0 to FFFF, not "XYZ"
assign-ip 10.200.1.20.5 --dhcp|IP: "10.200.1.20.5" is not an IPv4 address (a.b.c.d)
assign-ip 10.200.1.20 --ip 10.200.1.256|Warning: Invalid IP address.
assign-ip 10.200.1.20 --ip 10.200.1.30 --mask 255.255.0|Warning: Invalid subnet mask.
assign-ip 10.200.1.20 --ip 10.200.1.30 --gateway gw|Warning: Invalid Gateway address.
ping 10.200.1.x|IP: "10.200.1.x" is not an IPv4 address (a.b.c.d)
serail get 10.200.1.20|volmctl: unknown command "serail"; did you mean "serial"?
serial gte 10.200.1.20|volmctl serial: unknown command "gte"; did you mean "get"?
asign-ip 10.200.1.20 --dhcp|volmctl: unknown command "asign-ip"; did you mean "assign-ip"?
EOF
ctl_run "$SEARCH_TMP/usage.txt" serial set 10.200.1.20 --baud fast
lab_expect "serial set --baud fast: exit status" 2 "$CTL_RC"
lab_expect_match "serial set --baud fast: names the argument" "^--baud" \
  "$(head -n 1 "$SEARCH_TMP/usage.txt.err")"
lab_expect "nothing reached the unit" 0 "$(sim_count units udp)"
lab_expect "no connection either" 0 "$(sim_count units tcp)"

echo "== version and help"
ctl_run "$SEARCH_TMP/version.txt" --version
lab_expect "--version: exit status" 0 "$CTL_RC"
lab_expect_match "--version: the program and its version" "^volmctl [0-9]+\.[0-9]+" \
  "$(cat "$SEARCH_TMP/version.txt")"
ctl_run "$SEARCH_TMP/help.txt" --help
lab_expect_match "--help lists the exit statuses" "Exit status:.*2 +invalid input or usage" \
  "$(tr '\n' ' ' <"$SEARCH_TMP/help.txt")"
for command in search assign-ip ping "serial get" "serial set" "info get" "info set"; do
  read -r -a words <<<"$command"
  ctl_run "$SEARCH_TMP/help.txt" "${words[@]}" --help
  lab_expect "$command --help: two examples" 2 \
    "$(grep -c "^  volmctl $command " "$SEARCH_TMP/help.txt" || true)"
done
lab_expect "help and version sent nothing" 0 "$(sim_count units udp)"
lab_summary
