#!/usr/bin/env bash
# lab-timeout: 60
# ping_device in the lab's PC, through the PingLab cases of test_protocol:
# a unit that answers, a vanished one that stays silent, units that echo
# fewer or more than the 32 data bytes (a small raw-socket responder stands
# in for the kernel there), and an address the PC has no route to. The lab
# opens ping_group_range, so the datagram socket is the one used by default;
# the raw socket is pinned down by the raw cases.
set -euo pipefail
# shellcheck source=tests/lab/lab.sh
source "$VOLM_LAB_SH"

test_protocol=${VOLM_BINARY_DIR:?}/tests/test_protocol
[ -x "$test_protocol" ] || {
  echo "lab: $test_protocol is not built" >&2
  exit 1
}
lab_init
tmp=$(mktemp -d)
lab_at_exit "rm -rf '$tmp'"

lab_pc_addr 1 # pc0 = 10.200.1.1/24
answers=$(lab_addr 1 10)
silent=$(lab_addr 1 11)
short=$(lab_addr 1 20)
long=$(lab_addr 1 21)
no_route=$(lab_foreign_addr 9 1)
lab_add_units_ns units 1 "$answers" "$silent"
lab_units_remove units "$silent"
lab_add_units_ns echo 1 "$short" "$long"

# In namespace "echo" the kernel keeps quiet and the responder answers each
# echo request with the request's data cut or stretched to the given size.
lab_exec echo sh -c 'echo 1 >/proc/sys/net/ipv4/icmp_echo_ignore_all'
cat >"$tmp/odd_echo.py" <<'EOF'
import select, socket, struct, sys, time

ready, plan = sys.argv[1], {}
for arg in sys.argv[2:]:
    addr, size = arg.split(":")
    plan[addr] = int(size)

def checksum(b):
    if len(b) % 2:
        b += b"\0"
    s = sum(struct.unpack("!%dH" % (len(b) // 2), b))
    while s >> 16:
        s = (s & 0xFFFF) + (s >> 16)
    return ~s & 0xFFFF

listen = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
senders = {}
for addr in plan:
    senders[addr] = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
    senders[addr].bind((addr, 0))
open(ready, "w").write("ready\n")
deadline = time.monotonic() + 50
while time.monotonic() < deadline:
    if not select.select([listen], [], [], 0.2)[0]:
        continue
    packet, (source, _) = listen.recvfrom(4096)
    header = (packet[0] & 0x0F) * 4
    dest = socket.inet_ntoa(packet[16:20])
    icmp = packet[header:]
    if len(icmp) < 8 or icmp[0] != 8 or dest not in plan:
        continue
    data = (icmp[8:] * 4)[: plan[dest]]
    reply = bytearray(b"\0\0\0\0" + icmp[4:8] + data)
    reply[2:4] = struct.pack("!H", checksum(bytes(reply)))
    senders[dest].sendto(bytes(reply), (source, 0))
    print("echo %s to %s data=%d" % (dest, source, len(data)), flush=True)
EOF
lab_spawn echo "$tmp/echo.log" "$LAB_PYTHON" "$tmp/odd_echo.py" "$tmp/echo.ready" \
  "$short:16" "$long:40"
for ((tries = 0; tries < 250; tries++)); do
  [ -s "$tmp/echo.ready" ] && break
  sleep 0.02
done
[ -s "$tmp/echo.ready" ] || {
  echo "lab: echo responder not ready: $(cat "$tmp/echo.log")" >&2
  exit 1
}

echo "== the lab as the cases need it"
lab_expect "datagram ICMP sockets allowed in the PC" "0	2147483647" \
  "$(lab_exec pc cat /proc/sys/net/ipv4/ping_group_range)"
if lab_exec pc ip route get "$no_route" >/dev/null 2>&1; then has_route=yes; else has_route=no; fi
lab_expect "no route from the PC to $no_route" no "$has_route"

echo "== PingLab cases of test_protocol in the PC"
rc=0
out=$(lab_exec pc env VOLM_PING_LAB_ANSWERS="$answers" VOLM_PING_LAB_SILENT="$silent" \
  VOLM_PING_LAB_SHORT="$short" VOLM_PING_LAB_LONG="$long" VOLM_PING_LAB_NO_ROUTE="$no_route" \
  VOLM_PING_LAB_DEFAULT_KIND=datagram \
  "$test_protocol" --gtest_filter='Cases/PingLab.*' 2>&1) || rc=$?
echo "$out" | grep -E '^\[ +(OK|FAILED|SKIPPED) +\]|Failure|Expected|Which is|actual' || true
lab_expect "test_protocol exit status" 0 "$rc"
lab_expect_match "all eight cases ran and passed" '\[  PASSED  \] 8 tests\.' "$out"
lab_expect "no case skipped" "" "$(echo "$out" | grep -F '[  SKIPPED ]' || true)"
for case in answers answers_raw silent silent_raw shortened_echo lengthened_echo \
  shortened_echo_raw no_route; do
  lab_expect_match "case $case" "\[       OK \] Cases/PingLab\.Addresses/$case " "$out"
done

echo "== what the responder saw"
lab_expect "shortened echoes sent (datagram and raw case)" 2 \
  "$(grep -c "^echo $short to 10.200.1.1 data=16$" "$tmp/echo.log" || true)"
lab_expect "lengthened echo sent" 1 \
  "$(grep -c "^echo $long to 10.200.1.1 data=40$" "$tmp/echo.log" || true)"

lab_summary
