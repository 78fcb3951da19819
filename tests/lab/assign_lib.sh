# shellcheck shell=bash
# shellcheck disable=SC2034  # ASSIGN_* and A are read by the sourcing script
# Helpers of the Assign IP lab tests (test_assign_*.sh): `volmctl assign-ip`
# run in the PC namespace, its JSON outcome turned into something a shell can
# compare, the simulator's log read line by line, and scenarios that each get
# a lab of their own and run side by side.
#
#   source "$VOLM_SOURCE_DIR/tests/lab/assign_lib.sh"
#   scenario_mota7() {              # runs in its own lab (search_lib_init done)
#     lab_pc_addr 1
#     lab_add_units_ns units 1 10.200.1.20 10.200.1.70
#     echo '{"units": [{"address": "10.200.1.20", "preset": "mota7"}]}' >"$SEARCH_TMP/u.json"
#     sim_start units "$SEARCH_TMP/u.json"
#     assign_run "$SEARCH_TMP/out.json" 10.200.1.20 --ip 10.200.1.70 --mask 255.255.255.0 --json
#     assign_json_load "$SEARCH_TMP/out.json"   # fills A
#     ...
#   }
#   assign_scenarios mota7 plx4     # all at once; prints every check and the count
#
# A scenario is the unit of parallelism: the program and the simulator share
# the PC's discovery port, so two assignments never run in one lab at once,
# but each lab is a network of its own. An assignment waits out search
# windows and settle times; side by side, a script lasts about as long as its
# longest scenario.

ASSIGN_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/lab/search_lib.sh
source "$ASSIGN_LIB_DIR/search_lib.sh"

# Texts the program shows, exactly (typos included).
ASSIGN_FAILED_TEXT="Assigning IP address failed! Please, check connection and network settings."
ASSIGN_IN_USE_TEXT="Device is in used! Configuration is not possible."
ASSIGN_PLX4_WARNING="Actual pump firmware can't setup IP setting. Please update firmware to \
v6.37 or higher!"
# assign_subnet_question ADDRESS: the same-subnet question, naming ADDRESS.
assign_subnet_question() {
  printf '%s\n%s\n%s' "The address you entered ($1) is not on the same subnet as this PC." \
    "Device can become actually unreachable." "Do you want to continue?"
}

# assign_run OUT ARGS...: runs `volmctl assign-ip ARGS` in the PC namespace
# with no terminal on its input; its output goes to OUT, its error output to
# OUT.err. Sets ASSIGN_RC (exit status) and ASSIGN_MS (wall time in ms).
assign_run() {
  local out=$1 t0 t1
  shift
  t0=$(date +%s%N)
  if lab_exec pc "$VOLMCTL" assign-ip "$@" </dev/null >"$out" 2>"$out.err"; then
    ASSIGN_RC=0
  else
    ASSIGN_RC=$?
  fi
  t1=$(date +%s%N)
  ASSIGN_MS=$(((t1 - t0) / 1000000))
}

# assign_json_load FILE: reads the JSON object `volmctl assign-ip --json`
# printed into the associative array A, one entry per leaf:
#   A[result], A[path], A[found.ip], A[found.current.mask], A[settings.dhcp]
#   A[messages.count], A[messages.0], ...     (arrays: count and items)
# Texts as they are (a line feed as \n), true/false, null, numbers in
# decimal. Fails when FILE is not a JSON object.
assign_json_load() {
  declare -gA A=()
  local flat key value
  flat=$("$LAB_PYTHON" - "$1" <<'EOF'
import json, sys

outcome = json.load(open(sys.argv[1], encoding="utf-8"))
assert isinstance(outcome, dict)

def text(v):
    if v is None:
        return "null"
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, str):
        return v.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
    return json.dumps(v)

def walk(path, v):
    if isinstance(v, dict):
        for k, x in v.items():
            walk(path + [k], x)
    elif isinstance(v, list):
        print("%s\t%d" % (".".join(path + ["count"]), len(v)))
        for i, x in enumerate(v):
            walk(path + [str(i)], x)
    else:
        print("%s\t%s" % (".".join(path), text(v)))

walk([], outcome)
EOF
  ) || { lab__fail "not the JSON of an assignment: $(head -c 300 "$1")"; return 1; }
  while IFS=$'\t' read -r key value; do
    A[$key]=$value
  done <<<"$flat"
}

# assign_expect_fields [WHAT]: reads lines "PATH EXPECTED..." from standard
# input and checks each field of the last assign_json_load (EXPECTED is the
# rest of the line and may hold blanks; "<absent>" for a field that must not
# be there). WHAT prefixes each check's name.
assign_expect_fields() {
  local what=${1:+$1: } path expected
  while read -r path expected; do
    if [ -z "$path" ] || [ "${path:0:1}" = "#" ]; then continue; fi
    lab_expect "$what$path" "$expected" "${A[$path]-<absent>}"
  done
}

# sim_lines NAME PREFIX: the lines of NAME's simulator log that begin with
# PREFIX (all for ""), without their closing time field.
sim_lines() {
  awk -v prefix="$2" 'prefix == "" || index($0, prefix) == 1 { sub(/ t=[0-9]+$/, ""); print }' \
    "$SEARCH_TMP/$1.log"
}

# sim_count NAME PREFIX: how many lines of NAME's simulator log begin with
# PREFIX.
sim_count() {
  awk -v prefix="$2" 'index($0, prefix) == 1 { n++ } END { print n + 0 }' "$SEARCH_TMP/$1.log"
}

# sim_time NAME REGEX [N]: the time field (ms since the simulator started)
# of the Nth (default first) log line of NAME matching the awk REGEX; empty
# when there is none.
sim_time() {
  awk -v re="$2" -v nth="${3:-1}" '$0 ~ re && ++n == nth {
      if (match($0, / t=[0-9]+$/)) print substr($0, RSTART + 3)
      exit
    }' "$SEARCH_TMP/$1.log"
}

# A search request as the simulator logs it.
SIM_SEARCH_RE="^udp .* cmd=0x0900 "

# sim_expect_only_searches WHAT NAME: checks that NAME's simulator saw no
# request but searches: no command-port data, no assignment by MAC, no
# settings taken.
sim_expect_only_searches() {
  lab_expect "$1: no data on a command port" 0 "$(sim_count "$2" tcp-data)"
  lab_expect "$1: no assignment by MAC" 0 "$(sim_count "$2" mac-assign)"
  lab_expect "$1: no settings taken" 0 "$(sim_count "$2" settings)"
  lab_expect "$1: nothing but searches on the discovery port" 0 \
    "$(sim_lines "$2" udp | grep -vc ' cmd=0x0900 ' || true)"
}

# icmp_echoes_in NAME: how many ICMP echo requests reached lab namespace
# NAME so far (answered or not).
icmp_echoes_in() {
  # shellcheck disable=SC2016  # an awk program
  lab_exec "$1" awk '/^Icmp:/ { if (!h) { for (i = 1; i <= NF; i++) col[$i] = i; h = 1 }
      else print $col["InEchos"] }' /proc/net/snmp
}

# no_echo_answers NAME: the kernel in NAME keeps quiet on echo requests
# (they still reach it and are counted), so addresses owned there look free
# to a ping but take connections.
no_echo_answers() {
  lab_exec "$1" sh -c 'echo 1 >/proc/sys/net/ipv4/icmp_echo_ignore_all'
}

# assign_search_load NAME: runs a fresh `volmctl search --json` and loads it
# into J (json_load), checking that it worked. NAME names the output file.
assign_search_load() {
  search_run "$SEARCH_TMP/$1.json" --json
  lab_expect "$1: search exit status" 0 "$SEARCH_RC"
  json_load "$SEARCH_TMP/$1.json"
}

# assign_expect_moved WHAT MAC OLD NEW STATUS: a fresh search lists the
# unit with MAC once, at NEW with the given status and NEW as its current
# address, and nothing at OLD any more.
assign_expect_moved() {
  local what=$1 mac=$2 old=$3 new=$4 status=$5
  assign_search_load "$what-after"
  lab_expect "$what: fresh search lists $new once" 1 "${J[$new:listed]-0}"
  lab_expect "$what: the unit there" "$mac" "${J[$new:mac]-<absent>}"
  lab_expect "$what: its status" "$status" "${J[$new:status]-<absent>}"
  lab_expect "$what: its current address" "$new" "${J[$new:current.ip]-<absent>}"
  lab_expect "$what: nothing left at $old" "<absent>" "${J[$old:listed]-<absent>}"
}

# assign_scenarios NAME...: runs the functions scenario_NAME side by side,
# each in a subshell with a lab of its own (search_lib_init), then prints
# each scenario's checks in the order given and the total count. Fails when
# a check failed, a scenario ended early, or no check was made; exits 77
# when the lab cannot be built here.
assign_scenarios() {
  local dir name status i=0 passed=0 failed=0 skipped=0
  local -a pids=()
  dir=$(mktemp -d)
  for name in "$@"; do
    (assign__scenario "$name") >"$dir/$name.out" 2>&1 &
    pids+=("$!")
  done
  # Stopped from outside: the scenarios take their labs down with them.
  trap 'kill -TERM "${pids[@]}" 2>/dev/null; wait; exit 143' TERM INT HUP
  for name in "$@"; do
    status=0
    wait "${pids[$i]}" || status=$?
    i=$((i + 1))
    echo "=== scenario $name"
    # Its own closing count would read as the script's.
    sed -E 's/^([0-9]+ passed, [0-9]+ failed)$/-- scenario: \1/' "$dir/$name.out"
    passed=$((passed + $(grep -c '^ok   ' "$dir/$name.out" || true)))
    failed=$((failed + $(grep -c '^FAIL ' "$dir/$name.out" || true)))
    if [ "$status" -eq 77 ]; then
      skipped=$((skipped + 1))
    elif [ "$status" -ne 0 ] && ! grep -q '^FAIL ' "$dir/$name.out"; then
      echo "FAIL scenario $name ended early with status $status"
      failed=$((failed + 1))
    fi
  done
  trap - TERM INT HUP
  rm -rf "$dir"
  [ "$skipped" -eq 0 ] || exit 77
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
}

assign__scenario() {
  set -euo pipefail
  search_lib_init
  "scenario_$1"
  lab_summary
}
