#!/usr/bin/env bash
# shellcheck disable=SC2015,SC2016,SC2034
# The lab: a private network of Linux network namespaces in which everything
# that searches, connects or pings runs. Nothing is sent from or to the
# machine's own namespace: every link is created directly inside the lab's
# namespaces, and the lab has no route to anywhere else.
#
# One lab (id = 6 random hex digits, unique per run) is:
#   vlab-ID-br    one Linux bridge "brS" per segment S (1..254)
#   vlab-ID-pc    the PC: interfaces pc0, pc1, ... each on a segment;
#                 by default pcK gets 10.200.S.1/24 on segment S
#   vlab-ID-NAME  unit namespaces ("u1", "sim", ...): link "segS" per segment,
#                 owning unit addresses through local routes on lo
# Segment S carries the subnet 10.200.S.0/24. A unit given an address in
# 10.201.S.0/24 (or any subnet the PC has no address on) hears the PC's
# broadcasts and can answer them, but the PC has no route to it: that is an
# "unreachable" unit.
#
# As a library (the lab is removed when the script exits, also on failure):
#   source tests/lab/lab.sh
#   lab_init
#   lab_pc_addr 1                                  # pc0 = 10.200.1.1/24
#   lab_add_units_ns u1 1 10.200.1.10 10.201.1.0/29
#   lab_spawn u1 "$tmp/sim.log" my_simulator --port 51455
#   lab_wait_udp u1 51455
#   lab_exec pc my_program ...
# From the command line: lab.sh up|down|exec|call|list|sweep (lab.sh help).

LAB_PREFIX=vlab
LAB_STATE_ROOT=${LAB_STATE_ROOT:-/run/vlab}
LAB_NET=10.200
LAB_FOREIGN_NET=10.201
LAB_SH=$(realpath "${BASH_SOURCE[0]}")
LAB_DIR=$(dirname "$LAB_SH")
if [ -z "${LAB_PYTHON:-}" ]; then
  if [ -x /usr/bin/python3 ]; then LAB_PYTHON=/usr/bin/python3; else LAB_PYTHON=python3; fi
fi
LAB_AT_EXIT=()

lab__say() { echo "lab: $*" >&2; }
lab__fail() {
  lab__say "$*"
  return 1
}
# Exit code 77 tells CTest the test was skipped, not failed.
lab__skip() {
  lab__say "skipped: $*"
  exit 77
}

# --- environment -----------------------------------------------------------

lab_require() {
  [ "$(uname -s)" = Linux ] || lab__skip "network namespaces need Linux"
  [ "$(id -u)" -eq 0 ] || lab__skip "network namespaces need root"
  command -v ip >/dev/null || lab__skip "iproute2 ('ip') is not installed"
  command -v ss >/dev/null || lab__skip "iproute2 ('ss') is not installed"
  ip netns list >/dev/null 2>&1 || lab__skip "'ip netns' does not work here"
}

# --- names -----------------------------------------------------------------

# Full namespace name of a lab namespace: lab_ns pc -> vlab-ID-pc.
lab_ns() { echo "$LAB_PREFIX-$LAB_ID-$1"; }
# Address HOST on segment S's subnet (reachable from the PC).
lab_addr() { echo "$LAB_NET.$1.$2"; }
# Address HOST on segment S's foreign subnet (broadcast only).
lab_foreign_addr() { echo "$LAB_FOREIGN_NET.$1.$2"; }

lab__check_segment() {
  [[ "$1" =~ ^[0-9]+$ ]] && [ "$1" -ge 1 ] && [ "$1" -le 254 ] ||
    lab__fail "segment '$1' is not a number from 1 to 254"
}

lab__check_unit_name() {
  [[ "$1" =~ ^[a-z][a-z0-9]{0,9}$ ]] && [ "$1" != br ] && [ "$1" != pc ] ||
    lab__fail "unit namespace name '$1': 1-10 of [a-z0-9], not 'br' or 'pc'"
}

lab__new_id() { od -An -N3 -tx1 /dev/urandom | tr -d ' \n'; }

# Namespaces of lab ID, one per line.
lab__namespaces() {
  local ns
  while read -r ns _; do
    [[ "$ns" == "$LAB_PREFIX-$1-"* ]] && echo "$ns"
  done < <(ip netns list 2>/dev/null)
  return 0
}

# Ids of all labs that have a namespace or a state folder.
lab__all_ids() {
  local ns rest dir
  {
    while read -r ns _; do
      [[ "$ns" == "$LAB_PREFIX-"* ]] || continue
      rest=${ns#"$LAB_PREFIX-"}
      echo "${rest%%-*}"
    done < <(ip netns list 2>/dev/null)
    for dir in "$LAB_STATE_ROOT"/*/; do
      if [ -d "$dir" ]; then basename "$dir"; fi
    done
  } | sort -u
}

# --- owner and watchdog ------------------------------------------------------

# Start time of a process (clock ticks since boot), so that a reused pid is
# not taken for the owner.
lab__start_time() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  # Fields after the command name, which may itself hold spaces.
  local -a rest
  read -r -a rest <<<"${stat##*) }"
  echo "${rest[19]}"
}

# True while process PID runs (a zombie has ended; it only awaits its parent).
lab__running() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat:0:1}" != Z ]
}

lab__owner_alive() {
  local pid start now
  read -r pid start 2>/dev/null <"$LAB_STATE_ROOT/$1/owner" || return 1
  lab__running "$pid" || return 1
  now=$(lab__start_time "$pid") || return 1
  [ "$now" = "$start" ]
}

# A watchdog removes the lab soon after its owner dies, even when the owner
# was killed without a chance to clean up (SIGKILL on a test time-out).
# LAB_WATCHDOG=0 goes without (for testing the sweep).
lab__start_watchdog() {
  [ "${LAB_WATCHDOG:-1}" = 1 ] || return 0
  setsid bash "$LAB_SH" watch "$LAB_ID" </dev/null >/dev/null 2>&1 &
  echo $! >"$LAB_STATE_ROOT/$LAB_ID/watchdog"
}

lab__watch() {
  local id=$1
  while [ -d "$LAB_STATE_ROOT/$id" ]; do
    if ! lab__owner_alive "$id"; then
      lab__down_id "$id"
      return 0
    fi
    sleep 0.5
  done
}

# --- namespaces --------------------------------------------------------------

# Settings every lab namespace needs: no reverse-path filter (units answer
# from subnets the PC has no route to), ICMP datagram sockets for every
# group (ping), and no IPv6 chatter on the links.
lab__tune_ns() {
  ip netns exec "$1" sh -c '
    for f in /proc/sys/net/ipv4/conf/*/rp_filter; do echo 0 >"$f"; done
    echo "0 2147483647" >/proc/sys/net/ipv4/ping_group_range
    for f in /proc/sys/net/ipv6/conf/*/disable_ipv6; do echo 1 >"$f"; done 2>/dev/null
    true'
}

lab__add_ns() {
  local ns
  ns=$(lab_ns "$1")
  ip netns add "$ns" || return 1
  ip -n "$ns" link set lo up && lab__tune_ns "$ns"
}

# Stops every process inside the given namespaces: TERM, then KILL.
lab__kill_ns_pids() {
  local ns pid tries
  local -a pids=() alive
  for ns in "$@"; do
    while read -r pid; do
      [ -n "$pid" ] && [ "$pid" != $$ ] && [ "$pid" != "$BASHPID" ] && pids+=("$pid")
    done < <(ip netns pids "$ns" 2>/dev/null)
  done
  [ ${#pids[@]} -eq 0 ] && return 0
  kill -TERM "${pids[@]}" 2>/dev/null || true
  for tries in $(seq 50); do
    alive=()
    for pid in "${pids[@]}"; do lab__running "$pid" && alive+=("$pid"); done
    [ ${#alive[@]} -eq 0 ] && return 0
    if [ "$tries" -eq 25 ]; then kill -KILL "${alive[@]}" 2>/dev/null || true; fi
    sleep 0.02
  done
  return 0
}

lab__down_id() {
  local id=$1 dir="$LAB_STATE_ROOT/$1" wd ns
  if read -r wd 2>/dev/null <"$dir/watchdog" && [ "$wd" != $$ ]; then
    kill -TERM -- "-$wd" 2>/dev/null || true
  fi
  local -a spaces
  mapfile -t spaces < <(lab__namespaces "$id")
  lab__kill_ns_pids "${spaces[@]}"
  for ns in "${spaces[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
  rm -rf "$dir"
  if [ -n "$(lab__namespaces "$id")" ]; then
    lab__say "could not remove every namespace of lab $id"
    return 1
  fi
  return 0
}

# --- lifecycle ---------------------------------------------------------------

# lab_init [--owner PID] [--no-trap]: makes a new, empty lab (bridge and PC
# namespaces) and sets LAB_ID, LAB_PC and LAB_BR (full namespace names).
# Without --no-trap the lab is removed when this shell exits, whatever the
# reason (lab_init owns the EXIT, HUP, INT and TERM traps; add your own
# clean-up with lab_at_exit). Stale labs of dead owners are swept first.
lab_init() {
  local owner=$$ use_trap=1
  while [ $# -gt 0 ]; do
    case "$1" in
      --owner) owner=$2; shift 2 ;;
      --no-trap) use_trap=0; shift ;;
      *) lab__fail "lab_init: unknown option $1"; return 1 ;;
    esac
  done
  lab_require
  [ -z "${LAB_ID:-}" ] || { lab__fail "lab_init: lab $LAB_ID is already up"; return 1; }
  lab_sweep >/dev/null 2>&1
  local id start
  start=$(lab__start_time "$owner") || { lab__fail "lab_init: no process $owner"; return 1; }
  mkdir -p "$LAB_STATE_ROOT"
  id=$(lab__new_id)
  while [ -e "$LAB_STATE_ROOT/$id" ] || [ -n "$(lab__namespaces "$id")" ]; do
    id=$(lab__new_id)
  done
  # The state folder appears complete with its owner (rename is atomic) and
  # before any namespace exists, so a concurrent sweep never takes a lab
  # being built for a stale one.
  mkdir "$LAB_STATE_ROOT/.new-$id" &&
    echo "$owner $start" >"$LAB_STATE_ROOT/.new-$id/owner" &&
    mv -T "$LAB_STATE_ROOT/.new-$id" "$LAB_STATE_ROOT/$id" || return 1
  LAB_ID=$id
  if [ "$use_trap" = 1 ]; then
    trap 'lab__on_exit' EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
  fi
  lab__start_watchdog
  if ! lab__add_ns br; then
    lab__down_id "$LAB_ID"
    unset LAB_ID
    lab__skip "cannot create network namespaces here"
  fi
  lab__add_ns pc || return 1
  lab__export
}

# Shell variables, not exported: a child script makes or attaches its own lab.
lab__export() {
  LAB_PC=$(lab_ns pc)
  LAB_BR=$(lab_ns br)
}

# lab_attach ID | --id-file FILE: works on a lab made elsewhere (by
# "lab.sh up" or a CTest fixture); this shell does not own it.
lab_attach() {
  local id=$1
  if [ "$1" = --id-file ]; then
    read -r id 2>/dev/null <"$2" || { lab__fail "no lab id in $2"; return 1; }
  fi
  lab_require
  [[ "$id" =~ ^[0-9a-f]+$ ]] && [[ "$(lab__namespaces "$id")" == *"-$id-pc"* ]] ||
    { lab__fail "no lab '$id'"; return 1; }
  LAB_ID=$id
  lab__export
}

# lab_at_exit COMMAND: runs COMMAND (eval) before the lab is removed.
lab_at_exit() { LAB_AT_EXIT+=("$1"); }

lab__on_exit() {
  local rc=$? cmd
  for cmd in "${LAB_AT_EXIT[@]}"; do eval "$cmd" || true; done
  lab_down || rc=1
  exit "$rc"
}

# Removes this shell's lab: stops every process in it, deletes its namespaces.
lab_down() {
  [ -n "${LAB_ID:-}" ] || return 0
  local id=$LAB_ID
  unset LAB_ID LAB_PC LAB_BR
  lab__down_id "$id"
}

# lab_sweep [--all]: removes labs whose owner has died (all labs with --all).
lab_sweep() {
  local all=0 id
  [ "${1:-}" = --all ] && all=1
  if [ "$(id -u)" -ne 0 ]; then
    lab__say "sweep needs root; nothing done"
    return 0
  fi
  for id in $(lab__all_ids); do
    [ "$id" = "${LAB_ID:-}" ] && continue
    if [ "$all" = 1 ] || ! lab__owner_alive "$id"; then
      lab__down_id "$id" && lab__say "removed lab $id"
    fi
  done
  return 0
}

# --- building ----------------------------------------------------------------

# lab_add_segment S: the bridge of segment S (done once; later calls no-op).
lab_add_segment() {
  lab__check_segment "$1" || return 1
  ip -n "$LAB_BR" link show "br$1" >/dev/null 2>&1 && return 0
  ip -n "$LAB_BR" link add "br$1" type bridge stp_state 0 forward_delay 0 \
    mcast_snooping 0 &&
    ip -n "$LAB_BR" link set "br$1" up
}

lab__pc_interface_count() {
  local count=0 line
  while read -r line; do
    [[ "$line" =~ ^[0-9]+:\ pc[0-9]+@ ]] && count=$((count + 1))
  done < <(ip -n "$LAB_PC" -o link show)
  echo "$count"
}

# lab_pc_addr S [CIDR]: gives the PC its next interface pcK on segment S with
# address CIDR (default 10.200.S.1/24). Sets LAB_IF to the interface name.
# Interfaces are numbered in creation order, which is also the order the
# program lists them in.
lab_pc_addr() {
  local seg=$1 cidr=${2:-$LAB_NET.$1.1/24} name
  lab_add_segment "$seg" || return 1
  name=pc$(lab__pc_interface_count)
  ip -n "$LAB_BR" link add "$name" type veth peer name "$name" netns "$LAB_PC" &&
    ip -n "$LAB_BR" link set "$name" master "br$seg" up &&
    ip -n "$LAB_PC" addr add "$cidr" brd + dev "$name" &&
    ip -n "$LAB_PC" link set "$name" up &&
    lab__tune_ns "$LAB_PC" || return 1
  LAB_IF=$name
}

# lab_add_units_ns NAME S [ADDR...]: a unit namespace on segment S owning the
# given unit addresses (see lab_units_add).
lab_add_units_ns() {
  local name=$1 seg=$2
  shift 2
  lab__check_unit_name "$name" && lab__check_segment "$seg" || return 1
  lab__add_ns "$name" && lab_units_attach "$name" "$seg" && lab_units_add "$name" "$@"
}

# lab_units_attach NAME S: links unit namespace NAME to segment S as well.
# Its first segment also carries its default route, so units can answer a PC
# address on any subnet.
lab_units_attach() {
  local name=$1 seg=$2 ns
  ns=$(lab_ns "$name")
  lab_add_segment "$seg" || return 1
  ip -n "$LAB_BR" link add "$name-$seg" type veth peer name "seg$seg" netns "$ns" &&
    ip -n "$LAB_BR" link set "$name-$seg" master "br$seg" up &&
    ip -n "$ns" link set "seg$seg" up &&
    ip -n "$ns" route add "$LAB_NET.$seg.0/24" dev "seg$seg" || return 1
  if [ -z "$(ip -n "$ns" route show default)" ]; then
    ip -n "$ns" route add default dev "seg$seg" || return 1
  fi
  lab__tune_ns "$ns"
}

lab__as_prefix() { if [[ "$1" == */* ]]; then echo "$1"; else echo "$1/32"; fi; }

# lab_units_add NAME ADDR...: NAME owns each ADDR (a.b.c.d) or range
# (a.b.c.d/n): every owned address answers ARP, ping and connections, and a
# socket can bind to it. A range must not cover an address of the PC.
lab_units_add() {
  local name=$1 ns addr pc_addr
  shift
  ns=$(lab_ns "$name")
  for addr in "$@"; do
    ip -n "$ns" route replace local "$(lab__as_prefix "$addr")" dev lo table local ||
      return 1
  done
  for pc_addr in $(lab_pc_addresses); do
    if [[ "$(ip -n "$ns" route get "$pc_addr" 2>/dev/null)" == local* ]]; then
      lab__fail "units of $name cover the PC address $pc_addr"
      return 1
    fi
  done
}

# lab_units_remove NAME ADDR...: the units at ADDR vanish (also out of a
# range): no ARP, no ping, no connection.
lab_units_remove() {
  local name=$1 ns addr
  shift
  ns=$(lab_ns "$name")
  for addr in "$@"; do
    ip -n "$ns" route replace blackhole "$(lab__as_prefix "$addr")" table local || return 1
  done
}

# The PC's IPv4 addresses, in interface order.
lab_pc_addresses() {
  local family cidr
  while read -r _ _ family cidr _; do
    [ "$family" = inet ] && [ "$cidr" != 127.0.0.1/8 ] && echo "${cidr%/*}"
  done < <(ip -n "$LAB_PC" -o addr show)
  return 0
}

# --- running -----------------------------------------------------------------

# lab_exec NAME CMD...: runs CMD inside lab namespace NAME (pc, br, u1, ...).
lab_exec() {
  local ns
  ns=$(lab_ns "$1")
  shift
  ip netns exec "$ns" "$@"
}

# lab_spawn NAME LOG CMD...: starts CMD in the background inside NAME, its
# output going to LOG; LAB_PID is its process id. Teardown stops it.
lab_spawn() {
  local ns log=$2
  ns=$(lab_ns "$1")
  shift 2
  ip netns exec "$ns" "$@" </dev/null >"$log" 2>&1 &
  LAB_PID=$!
}

lab__wait_listener() {
  local kind=$1 name=$2 port=$3 seconds=${4:-5} ns tries
  ns=$(lab_ns "$name")
  for ((tries = seconds * 50; tries > 0; tries--)); do
    [ -n "$(ss -N "$ns" "-${kind}lnH" "sport = :$port" 2>/dev/null)" ] && return 0
    sleep 0.02
  done
  lab__fail "nothing listens on $kind port $port in $name after ${seconds}s"
}

# lab_wait_udp NAME PORT [SECONDS]: waits until a UDP socket is bound to PORT
# in NAME (default at most 5 s). lab_wait_tcp: the same for a TCP listener.
lab_wait_udp() { lab__wait_listener u "$@"; }
lab_wait_tcp() { lab__wait_listener t "$@"; }

# --- checks ------------------------------------------------------------------

LAB_PASSED=0
LAB_FAILED=0

# lab_expect WHAT EXPECTED ACTUAL: one check, reported on its own line.
lab_expect() {
  if [ "$2" = "$3" ]; then
    echo "ok   $1"
    LAB_PASSED=$((LAB_PASSED + 1))
  else
    printf 'FAIL %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
    LAB_FAILED=$((LAB_FAILED + 1))
  fi
}

# lab_expect_match WHAT REGEX ACTUAL: the same, ACTUAL matching REGEX (bash =~).
lab_expect_match() {
  if [[ "$3" =~ $2 ]]; then
    echo "ok   $1"
    LAB_PASSED=$((LAB_PASSED + 1))
  else
    printf 'FAIL %s\n  expected to match: %s\n  actual:   %s\n' "$1" "$2" "$3"
    LAB_FAILED=$((LAB_FAILED + 1))
  fi
}

# lab_summary: prints the count of checks; fails when any check failed or
# none was made.
lab_summary() {
  echo "$LAB_PASSED passed, $LAB_FAILED failed"
  [ "$LAB_FAILED" -eq 0 ] && [ "$LAB_PASSED" -gt 0 ]
}

# --- command line ------------------------------------------------------------

lab__usage() {
  cat <<'EOF'
usage: lab.sh COMMAND ...
  up [--owner PID] [--id-file FILE] [--script FILE]
        make a lab, run FILE (sourced; it calls lab_* functions) and print its
        id; the lab lives until "down" or until the owner (default: the
        calling process) dies
  down ID | --id-file FILE       remove a lab
  exec ID NAME CMD...            run CMD in namespace NAME of lab ID
  call ID FUNCTION ARGS...       run a lab_* function on lab ID
  list                           ids of the labs on this machine
  sweep [--all]                  remove labs whose owner died (or all labs)
EOF
}

lab__cli_up() {
  local owner=$PPID id_file="" script=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --owner) owner=$2; shift 2 ;;
      --id-file) id_file=$2; shift 2 ;;
      --script) script=$2; shift 2 ;;
      *) lab__usage >&2; return 2 ;;
    esac
  done
  [ -z "$id_file" ] || rm -f "$id_file"
  lab_init --owner "$owner" --no-trap
  # Until the lab is complete, a failure removes it.
  trap 'lab_down' EXIT
  if [ -n "$script" ]; then
    # shellcheck source=/dev/null
    source "$script"
  fi
  if [ -n "$id_file" ]; then
    mkdir -p "$(dirname "$id_file")"
    echo "$LAB_ID" >"$id_file"
  fi
  echo "$LAB_ID"
  trap - EXIT
}

lab__cli_down() {
  local id=${1:-}
  if [ "$id" = --id-file ]; then
    read -r id 2>/dev/null <"$2" || { lab__say "no lab id in $2; nothing to remove"; return 0; }
  fi
  [ -n "$id" ] || { lab__usage >&2; return 2; }
  lab_require
  lab__down_id "$id"
}

lab__main() {
  local command=${1:-help}
  shift || true
  case "$command" in
    up) lab__cli_up "$@" ;;
    down) lab__cli_down "$@" ;;
    exec) lab_attach "$1" && shift && lab_exec "$@" ;;
    call)
      lab_attach "$1" && shift
      [[ "$1" == lab_* ]] || { lab__say "not a lab function: $1"; return 2; }
      "$@"
      ;;
    list) lab__all_ids ;;
    sweep) lab_sweep "$@" ;;
    watch) lab__watch "$1" ;;
    help | -h | --help) lab__usage ;;
    *) lab__usage >&2; return 2 ;;
  esac
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  lab__main "$@"
fi
