#!/usr/bin/env bash
# Shows that the lab gives the networked tests what they rely on: broadcasts
# leave through the interface whose address the socket is bound to and reach
# only that segment; units on a foreign subnet can answer them but cannot be
# connected to; units can be pinged and made to vanish; and the machine's own
# namespace takes no part.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/lab/lab.sh
source "$here/lab.sh"

probe() {
  local ns=$1
  shift
  lab_exec "$ns" "$LAB_PYTHON" "$here/netprobe.py" "$@"
}
root_links() { ip -o link show | cut -d: -f1-2; }

root_before=$(root_links)
lab_init
tmp=$(mktemp -d)
lab_at_exit "rm -rf '$tmp'"

# pc0 and pc1 on segments 1 and 2; u1 on segment 1 owns one address on the
# PC's subnet, a range there and a range on a foreign subnet; u2 on segment 2.
lab_pc_addr 1
lab_pc_addr 2
pc0=$(lab_addr 1 1)
pc1=$(lab_addr 2 1)
own=$(lab_addr 1 10)
foreign=$(lab_foreign_addr 1 3)
other=$(lab_addr 2 10)
lab_add_units_ns u1 1 "$own" "$(lab_addr 1 64)/28" "$(lab_foreign_addr 1 0)/29"
lab_add_units_ns u2 2 "$other"

lab_spawn u1 "$tmp/u1.log" "$LAB_PYTHON" "$here/netprobe.py" udp-listen 51455 \
  --reply-from "$own" --reply-from "$foreign"
lab_spawn u2 "$tmp/u2.log" "$LAB_PYTHON" "$here/netprobe.py" udp-listen 51455 \
  --reply-from "$other"
lab_spawn u1 "$tmp/tcp.log" "$LAB_PYTHON" "$here/netprobe.py" tcp-listen 10001
spawned=$LAB_PID
lab_wait_udp u1 51455
lab_wait_udp u2 51455
lab_wait_tcp u1 10001

echo "== broadcast and replies"
replies=$(probe pc udp-send "$pc0:51454" 255.255.255.255:51455 one --broadcast --expect 2 | sort)
lab_expect "broadcast from pc0 is answered from the own and the foreign subnet" \
  "REPLY $own:51455 one from $own
REPLY $foreign:51455 one from $foreign" "$replies"
replies=$(probe pc udp-send "$pc1:51454" 255.255.255.255:51455 two --broadcast --expect 2 \
  --seconds 0.5)
lab_expect "broadcast from pc1 is answered by segment 2 only" \
  "REPLY $other:51455 two from $other" "$replies"
sleep 0.1
lab_expect "u1 heard pc0's broadcast, not pc1's" "GOT $pc0:51454 one" "$(cat "$tmp/u1.log")"
lab_expect "u2 heard pc1's broadcast, not pc0's" "GOT $pc1:51454 two" "$(cat "$tmp/u2.log")"

echo "== TCP and ping from the PC"
while read -r what addr port expected; do
  lab_expect "connect $what" "$expected" "$(probe pc connect "$addr" "$port" --seconds 1)"
done <<EOF
own-subnet-unit $own 10001 ok
foreign-subnet-unit $foreign 10001 ENETUNREACH
unit-without-listener $other 10001 ECONNREFUSED
EOF
while read -r what addr expected; do
  lab_expect "ping $what" "$expected" "$(probe pc ping "$addr" --seconds 0.5)"
done <<EOF
own-subnet-unit $own ok
unit-in-range $(lab_addr 1 70) ok
unit-on-segment-2 $other ok
foreign-subnet-unit $foreign ENETUNREACH
address-nobody-owns $(lab_addr 1 99) timeout
EOF

echo "== removed units"
lab_units_remove u1 "$own" "$(lab_addr 1 70)"
lab_expect "ping a removed unit" timeout "$(probe pc ping "$own" --seconds 0.5)"
lab_expect "ping a unit removed from a range" timeout \
  "$(probe pc ping "$(lab_addr 1 70)" --seconds 0.5)"
lab_expect "ping its neighbour in the range" ok "$(probe pc ping "$(lab_addr 1 71)" --seconds 0.5)"
lab_expect_match "connect a removed unit" '^(timeout|EHOSTUNREACH)$' \
  "$(probe pc connect "$own" 10001 --seconds 0.5)"
lab_units_add u1 "$own"
lab_expect "a unit added again answers" ok "$(probe pc ping "$own" --seconds 0.5)"

echo "== namespace settings"
for name in br pc u1 u2; do
  lab_expect "rp_filter off everywhere in $name" 0 \
    "$(lab_exec "$name" sh -c 'cat /proc/sys/net/ipv4/conf/*/rp_filter' | sort -u)"
  lab_expect "ping sockets for every group in $name" "0	2147483647" \
    "$(lab_exec "$name" cat /proc/sys/net/ipv4/ping_group_range)"
done
lab_expect "the PC has no default route" "" "$(lab_exec pc ip route show default)"
lab_expect "the bridges hold no address" "" \
  "$(lab_exec br ip -o -4 addr show scope global)"

echo "== the machine's own namespace"
lab_expect "its links are those it had before the lab" "$root_before" "$(root_links)"
lab_expect "the PC's links lead into the lab's bridge namespace" \
  "link-netns $LAB_BR
link-netns $LAB_BR" \
  "$(lab_exec pc ip -o -d link show type veth | grep -o "link-netns [^ ]*")"

echo "== teardown"
id=$LAB_ID
lab_down
lab_expect "no namespace of the lab is left" "" "$(ip netns list | grep -- "-$id-" || true)"
lab_expect "no state of the lab is left" no "$([ -e "$LAB_STATE_ROOT/$id" ] && echo yes || echo no)"
lab_expect "processes in the lab were stopped" gone \
  "$(kill -0 "$spawned" 2>/dev/null && echo running || echo gone)"
lab_expect "the machine's links are unchanged" "$root_before" "$(root_links)"

lab_summary
