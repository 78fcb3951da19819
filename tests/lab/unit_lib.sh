#!/usr/bin/env bash
# Helpers of the lab tests that run volmctl commands against one simulated
# unit at a time (serial settings, identity). Sources assign_lib.sh.
# shellcheck source=tests/lab/assign_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/assign_lib.sh"

# ctl_run OUT ARGS...: `volmctl ARGS` in the PC namespace with no terminal
# on its input; output to OUT, error output to OUT.err; CTL_RC is the exit
# status.
ctl_run() {
  local out=$1
  shift
  if lab_exec pc "$VOLMCTL" "$@" </dev/null >"$out" 2>"$out.err"; then CTL_RC=0; else CTL_RC=$?; fi
}

# http_trace NAME UNIT: one line "METHOD BLOCK login=.. answer=.." per HTTP
# request unit UNIT's simulator logged, in order.
http_trace() {
  sim_lines "$1" "http unit=$2 " |
    sed -E 's/^http .* method=([^ ]+) block=([^ ]+) body-len=[0-9]+ login=([a-z]+) answer=([^ ]+) .*/\1 \2 login=\3 answer=\4/'
}

# one_unit ADDRESS JSON-FIELDS: the PC at 10.200.1.1/24 and one simulated
# unit at ADDRESS (JSON-FIELDS: its configuration after "address").
one_unit() {
  lab_pc_addr 1
  lab_add_units_ns units 1 "$1"
  printf '{"units": [{"address": "%s", %s}]}\n' "$1" "$2" >"$SEARCH_TMP/units.json"
  sim_start units "$SEARCH_TMP/units.json"
}
