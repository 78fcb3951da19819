#!/usr/bin/env bash
# The Windows desktop program under Wine in the PC's place: volmcfg.exe
# starts on an X server of its own inside the PC namespace, searches the
# simulated units by itself, and writes its window's title, status bar and
# list rows (read back from the list view) to a file before it closes.
#   VOLM_WINDOWS_VOLMCFG   the volmcfg.exe to run
#   VOLM_WINE_GUI_TEMPLATE the Wine prefix of the Windows build's window
#                          programs (one of its own, see tests/CMakeLists.txt)
set -euo pipefail
# shellcheck source=tests/lab/search_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/search_lib.sh"

exe=${VOLM_WINDOWS_VOLMCFG:?VOLM_WINDOWS_VOLMCFG is not set}
template=${VOLM_WINE_GUI_TEMPLATE:?VOLM_WINE_GUI_TEMPLATE is not set}
[ -f "$exe" ] || {
  echo "lab: $exe is not built" >&2
  exit 1
}
search_lib_init

lab_pc_addr 1 # pc0 = 10.200.1.1/24
# .9 online; .10 in use (refuses 10001, accepts 10011), DHCP; .12
# unreachable (refuses both ports).
lab_add_units_ns units 1 "$(lab_addr 1 9)" "$(lab_addr 1 10)" "$(lab_addr 1 12)"
cat >"$SEARCH_TMP/units.json" <<'END'
{"units": [
  {"address": "10.200.1.9", "preset": "generic"},
  {"address": "10.200.1.10", "preset": "mota7", "tcp": "10011", "dhcp": true},
  {"address": "10.200.1.12", "preset": "brask_kvelo", "tcp": "none"}
]}
END
sim_start units "$SEARCH_TMP/units.json"

dump=$SEARCH_TMP/window.txt
dump_windows=Z:${dump//\//\\}
if lab_exec pc env VOLM_XVFB_LOG="$SEARCH_TMP/xvfb.log" VOLM_WINEDEBUG="${VOLM_WINEDEBUG:-err+all}" \
  timeout 150 "$VOLM_SOURCE_DIR/scripts/lib/with-xvfb" \
  "$VOLM_SOURCE_DIR/scripts/lib/wine-run" "$template" "$exe" --dump-list "$dump_windows" \
  </dev/null >"$SEARCH_TMP/wine.out" 2>&1; then
  rc=0
else
  rc=$?
fi
# The namespace's Wine server ends with this run: a server that outlived it
# would serve the next lab's program (whose namespace may get the same
# number, and so the same prefix) with a desktop on an X server that is gone.
lab_exec pc env WINEPREFIX="$template-by-netns/$(lab_exec pc stat -L -c %i /proc/self/ns/net)" \
  wineserver -k >/dev/null 2>&1 || true
# Wine's and the X server's words only when the program failed.
if [ "$rc" -ne 0 ]; then
  tail -n 40 "$SEARCH_TMP/wine.out"
  cat "$SEARCH_TMP/xvfb.log" 2>/dev/null || true
fi
[ -f "$dump" ] && cat "$dump"
lab_expect "volmcfg.exe exit status" 0 "$rc"
lab_expect "the window's title" "VOLM Configuration v1.6" \
  "$(awk -F'\t' '$1 == "title" {print $2}' "$dump" 2>/dev/null)"
lab_expect "the status bar" "Found: 3" "$(awk -F'\t' '$1 == "status" {print $2}' "$dump" 2>/dev/null)"
# Rows in the search's order (addresses compared as texts), numbered, with
# the Note of the unreachable unit in red.
lab_expect "the rows: number, address, note, red" \
  "1 10.200.1.10 Used, DHCP -|2 10.200.1.12 Unreachable!, Static IP red|3 10.200.1.9 Online, Static IP -" \
  "$(awk -F'\t' '$1 == "row" {printf "%s%s %s %s %s", sep, $2, $3, $6, ($7 == "red" ? "red" : "-"); sep = "|"}' "$dump" 2>/dev/null)"
lab_expect "each row's MAC has twelve hexadecimal digits" 3 \
  "$(awk -F'\t' '$1 == "row" {print $4}' "$dump" 2>/dev/null | grep -cE '^[0-9A-F]{12}$' || true)"
lab_expect "the window searched once, from the PC's address" \
  "10.200.1.1:51454 -> 255.255.255.255:51455 len=12 frame=ok" "$(sim_search_requests units)"

lab_summary
