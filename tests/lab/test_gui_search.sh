#!/usr/bin/env bash
# lab-timeout: 120
# lab-requires: test_gui
# The desktop program's main window with the real search, inside the lab:
# test_gui's LabWindow cases run in the PC namespace on the offscreen
# platform against simulated units of every status, and check the rows,
# the red Note of the unreachable units, the selected row, the pane, the
# menus, the toolbar and the status bar.
set -euo pipefail
# shellcheck source=tests/lab/search_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/search_lib.sh"

test_gui=${VOLM_BINARY_DIR:?}/tests/gui/test_gui
[ -x "$test_gui" ] || {
  echo "lab: $test_gui is not built" >&2
  exit 1
}
search_lib_init

lab_pc_addr 1 # pc0 = 10.200.1.1/24
# The units LabWindow.SearchShowsUnits expects, listed by address text:
# .10 in use (refuses 10001, accepts 10011), DHCP
# .12 unreachable: refuses both ports
# .9  online
# 10.201.1.20 on a subnet the PC has no route to, heard by broadcast only
lab_add_units_ns units 1 "$(lab_addr 1 9)" "$(lab_addr 1 10)" "$(lab_addr 1 12)" \
  "$(lab_foreign_addr 1 20)"
cat >"$SEARCH_TMP/units.json" <<'END'
{"units": [
  {"address": "10.200.1.9", "preset": "generic"},
  {"address": "10.200.1.10", "preset": "mota7", "tcp": "10011", "dhcp": true},
  {"address": "10.200.1.12", "preset": "brask_kvelo", "tcp": "none"},
  {"address": "10.201.1.20", "preset": "ozu"}
]}
END
sim_start units "$SEARCH_TMP/units.json"

if lab_exec pc env VOLM_LAB_GUI=1 QT_QPA_PLATFORM=offscreen "$test_gui" \
  --gtest_filter='LabWindow.*' </dev/null >"$SEARCH_TMP/gui.out" 2>&1; then
  rc=0
else
  rc=$?
fi
cat "$SEARCH_TMP/gui.out"
lab_expect "test_gui exit status" 0 "$rc"
lab_expect "the lab case ran and passed" 1 \
  "$(grep -c '^\[       OK \] LabWindow.SearchShowsUnits' "$SEARCH_TMP/gui.out" || true)"
lab_expect "nothing skipped" 0 "$(grep -c '^\[  SKIPPED \]' "$SEARCH_TMP/gui.out" || true)"
lab_expect "the window searched once, from the PC's address" \
  "10.200.1.1:51454 -> 255.255.255.255:51455 len=12 frame=ok" "$(sim_search_requests units)"

lab_summary
