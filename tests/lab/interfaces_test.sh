#!/usr/bin/env bash
# The interface list as the program reads it inside a PC with eight
# interfaces (interfaces_lab.sh): entries in interface order, not address
# order; loopback and down interfaces listed but not counted as local.
# usage: interfaces_test.sh PROBE list|local
# Works on the fixture's lab when VOLM_LAB_ID_FILE names one, else on a lab
# of its own.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/lab/lab.sh
source "$here/lab.sh"
probe=$1
mode=$2
[ -x "$probe" ] || { echo "no probe program at $probe" >&2; exit 1; }

if [ -n "${VOLM_LAB_ID_FILE:-}" ]; then
  lab_attach --id-file "$VOLM_LAB_ID_FILE"
else
  lab_init
  # shellcheck source=tests/lab/interfaces_lab.sh
  source "$here/interfaces_lab.sh"
fi

in_order=(8 3 5 1 7 2 6 4)
local_addresses() {
  local seg count=$1
  for seg in "${in_order[@]:0:count}"; do lab_addr "$seg" 1; done
}

case "$mode" in
  list)
    expected="lo 127.0.0.1 255.0.0.0 up,loopback"
    for i in "${!in_order[@]}"; do
      expected+=$'\n'"pc$i $(lab_addr "${in_order[$i]}" 1) 255.255.255.0 up,broadcast"
    done
    expected+=$'\n'"pc8 $(lab_addr 9 1) 255.255.255.0 broadcast"
    lab_expect "every entry, in interface order" "$expected" "$(lab_exec pc "$probe" list)"
    lab_expect "capacity 3 gives the first three" "$(head -n 3 <<<"$expected")" \
      "$(lab_exec pc "$probe" list 3)"
    ;;
  local)
    while read -r capacity count; do
      lab_expect "local addresses with room for $capacity" "$(local_addresses "$count")" \
        "$(lab_exec pc "$probe" local "$capacity")"
    done <<<"64 8
9 8
8 8
6 6
1 1"
    ;;
  *)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac
lab_summary
