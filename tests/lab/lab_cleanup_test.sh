#!/usr/bin/env bash
# A lab is removed however its script ends: success, a failing command, an
# exit code, a signal, even SIGKILL (then its watchdog does it); "lab.sh up"
# labs live until "down" or their owner's death; "sweep" removes the labs of
# dead owners and only those.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/lab/lab.sh
source "$here/lab.sh"
lab_require

tmp=$(mktemp -d)
made=()
cleanup() {
  local id
  for id in "${made[@]}"; do bash "$LAB_SH" down "$id" >/dev/null 2>&1 || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

# A child script that makes a lab with a process inside, records what it
# made in $tmp/info, then ends as told.
cat >"$tmp/child.sh" <<EOF
set -euo pipefail
source "$LAB_SH"
lab_init
lab_add_units_ns u1 1 $(lab_addr 1 10)
lab_spawn u1 /dev/null sleep 30
echo "\$LAB_ID \$LAB_PID \$(cat "\$LAB_STATE_ROOT/\$LAB_ID/watchdog")" >"$tmp/info.new"
mv "$tmp/info.new" "$tmp/info"
case "\$1" in
  ok) exit 0 ;;
  fail) false ;;
  exit3) exit 3 ;;
  wait) lab_exec u1 sleep 30 & wait \$! ;;
esac
EOF

alive() { lab__running "$1" && echo alive || echo gone; }
lab_left() {
  local what=""
  [ -n "$(lab__namespaces "$1")" ] && what+="namespaces "
  [ -e "$LAB_STATE_ROOT/$1" ] && what+="state"
  echo "${what:-nothing}"
}
# Waits up to SECONDS for lab ID to be gone.
wait_gone() {
  local tries
  for ((tries = $2 * 20; tries > 0; tries--)); do
    [ "$(lab_left "$1")" = nothing ] && return 0
    sleep 0.05
  done
}
wait_info() {
  local tries
  for ((tries = 200; tries > 0; tries--)); do
    [ -s "$tmp/info" ] && return 0
    sleep 0.05
  done
  echo "the child made no lab" >&2
  return 1
}
# Waits up to 2 s for a process to end.
wait_ended() {
  local tries
  for ((tries = 40; tries > 0; tries--)); do
    lab__running "$1" || return 0
    sleep 0.05
  done
}
check_gone() {
  local what=$1 id process watchdog
  read -r id process watchdog <"$tmp/info"
  made+=("$id")
  wait_ended "$process"
  wait_ended "$watchdog"
  lab_expect "$what: nothing of the lab is left" nothing "$(lab_left "$id")"
  lab_expect "$what: the process inside was stopped" gone "$(alive "$process")"
  lab_expect "$what: the watchdog ended" gone "$(alive "$watchdog")"
}

echo "== scripts that end by themselves"
while read -r how expected_rc; do
  rm -f "$tmp/info"
  rc=0
  bash "$tmp/child.sh" "$how" >/dev/null 2>&1 || rc=$?
  lab_expect "$how: exit code kept" "$expected_rc" "$rc"
  check_gone "$how"
done <<<"ok 0
fail 1
exit3 3"

echo "== scripts stopped by a signal"
# With job control the child does not start with SIGINT ignored, as
# background jobs of a script otherwise do.
while read -r signal expected_rc; do
  rm -f "$tmp/info"
  set -m
  bash "$tmp/child.sh" wait >/dev/null 2>&1 &
  child=$!
  set +m
  wait_info
  kill "-$signal" "$child"
  rc=0
  wait "$child" || rc=$?
  lab_expect "SIG$signal: exit code" "$expected_rc" "$rc"
  check_gone "SIG$signal"
done <<<"TERM 143
INT 130
HUP 129"

echo "== a script killed outright"
rm -f "$tmp/info"
bash "$tmp/child.sh" wait >/dev/null 2>&1 &
child=$!
wait_info
{
  kill -KILL "$child"
  wait "$child"
} 2>/dev/null || true
read -r id _ <"$tmp/info"
wait_gone "$id" 5
check_gone "SIGKILL"

echo "== labs from the command line"
cat >"$tmp/setup.sh" <<EOF
lab_pc_addr 1
lab_add_units_ns u1 1 $(lab_addr 1 10)
EOF
id=$(bash "$LAB_SH" up --owner $$ --script "$tmp/setup.sh")
made+=("$id")
lab_expect "up: the lab is listed" yes "$(bash "$LAB_SH" list | grep -qx "$id" && echo yes || echo no)"
lab_expect "exec: the PC reaches its unit" ok \
  "$(bash "$LAB_SH" exec "$id" pc "$LAB_PYTHON" "$here/netprobe.py" ping "$(lab_addr 1 10)")"
bash "$LAB_SH" call "$id" lab_units_remove u1 "$(lab_addr 1 10)"
lab_expect "call: a lab function changed the lab" timeout \
  "$(bash "$LAB_SH" exec "$id" pc "$LAB_PYTHON" "$here/netprobe.py" ping "$(lab_addr 1 10)" \
    --seconds 0.3)"
bash "$LAB_SH" down "$id"
lab_expect "down: nothing is left" nothing "$(lab_left "$id")"

echo 'false' >"$tmp/bad_setup.sh"
before=$(bash "$LAB_SH" list)
rc=0
bash "$LAB_SH" up --owner $$ --script "$tmp/bad_setup.sh" >/dev/null 2>&1 || rc=$?
lab_expect "up with a failing setup fails" 1 "$rc"
# Other tests may bring labs up and down meanwhile: only a new lab of ours
# (or one that never got as far as naming its owner) counts as left behind.
leaked=$(comm -13 <(echo "$before" | sort) <(bash "$LAB_SH" list | sort) | while read -r id; do
  owner=$(cut -d' ' -f1 "$LAB_STATE_ROOT/$id/owner" 2>/dev/null || echo none)
  if [ "$owner" = $$ ] || [ "$owner" = none ]; then echo "$id"; fi
done)
lab_expect "up with a failing setup leaves no lab" "" "$leaked"

echo "== the owner's death"
sleep 60 &
owner=$!
id=$(bash "$LAB_SH" up --owner "$owner")
made+=("$id")
kill "$owner"
wait "$owner" || true
wait_gone "$id" 5
lab_expect "the watchdog removes the lab of a dead owner" nothing "$(lab_left "$id")"

echo "== sweep"
sleep 60 &
owner=$!
dead=$(LAB_WATCHDOG=0 bash "$LAB_SH" up --owner "$owner")
kept=$(bash "$LAB_SH" up --owner $$)
made+=("$dead" "$kept")
kill "$owner"
wait "$owner" || true
lab_expect "without a watchdog the dead owner's lab stays" "namespaces state" "$(lab_left "$dead")"
bash "$LAB_SH" sweep 2>/dev/null
lab_expect "sweep removes the lab of a dead owner" nothing "$(lab_left "$dead")"
lab_expect "sweep keeps the lab of a live owner" "namespaces state" "$(lab_left "$kept")"
bash "$LAB_SH" down "$kept"

lab_summary
