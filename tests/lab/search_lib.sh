# shellcheck shell=bash
# shellcheck disable=SC2034  # SEARCH_* and VOLM* are read by the sourcing script
# Helpers of the search lab tests (test_search_*.sh), the search benchmark
# and the demo: a lab with the unit simulator in it, `volmctl search` run in
# the PC namespace, and its JSON turned into something a shell can compare.
#
#   source "$VOLM_SOURCE_DIR/tests/lab/search_lib.sh"
#   search_lib_init                  # lab_init, programs, SEARCH_TMP
#   lab_pc_addr 1
#   lab_add_units_ns units 1 "$(lab_addr 1 10)"
#   sim_start units "$SEARCH_TMP/units.json"
#   search_run "$SEARCH_TMP/out.json" --json
#   json_load "$SEARCH_TMP/out.json"  # fills J, see there
#
# Everything that sends runs inside the lab: volmsim in a unit namespace,
# volmctl in the PC namespace.

SEARCH_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/lab/lab.sh
source "${VOLM_LAB_SH:-$SEARCH_LIB_DIR/lab.sh}"

# What volmctl search prints when it finds nothing.
SEARCH_NO_DEVICE_TEXT="No device found. Check network. Check firewall. Avoid to place device \
after a router. Maybe device is not ready yet."

# search_lib_init: finds volmctl and volmsim under VOLM_BINARY_DIR, makes a
# new lab and a scratch folder SEARCH_TMP that goes with it.
search_lib_init() {
  local bin=${VOLM_BINARY_DIR:-}
  [ -n "$bin" ] || { lab__fail "VOLM_BINARY_DIR is not set"; return 1; }
  # The lab tests of the Windows build put the Windows program in its place.
  VOLMCTL=${VOLM_LAB_VOLMCTL:-$bin/volmctl}
  VOLMSIM=$bin/volmsim
  local prog
  for prog in "$VOLMCTL" "$VOLMSIM"; do
    [ -x "$prog" ] || { lab__fail "$prog is not built"; return 1; }
  done
  lab_init
  SEARCH_TMP=$(mktemp -d)
  lab_at_exit "rm -rf '$SEARCH_TMP'"
  # A stand-in program (the Windows one under Wine) starts its helpers on its
  # first run; that run is made here, before anything is timed.
  if [ -n "${VOLM_LAB_VOLMCTL:-}" ]; then
    lab_exec pc "$VOLMCTL" --help >/dev/null 2>&1 </dev/null || true
  fi
}

# sim_start NAME CONFIG [VOLMSIM-OPTIONS...]: runs volmsim with CONFIG in unit
# namespace NAME, its log in $SEARCH_TMP/NAME.log, and waits until it has
# bound every socket (its ready file). SIM_PID is its process id.
sim_start() {
  local name=$1 config=$2 tries
  shift 2
  local ready=$SEARCH_TMP/$name.ready
  rm -f "$ready"
  lab_spawn "$name" "$SEARCH_TMP/$name.out" "$VOLMSIM" --config "$config" \
    --log "$SEARCH_TMP/$name.log" --ready-file "$ready" "$@"
  SIM_PID=$LAB_PID
  for ((tries = 0; tries < 500; tries++)); do
    [ -s "$ready" ] && return 0
    if ! lab__running "$SIM_PID"; then
      lab__fail "volmsim in $name ended: $(cat "$SEARCH_TMP/$name.out")"
      return 1
    fi
    sleep 0.02
  done
  lab__fail "volmsim in $name not ready after 10 s"
}

# sim_stop: ends the volmsim started last and waits until it has gone.
sim_stop() {
  kill -TERM "$SIM_PID" 2>/dev/null || true
  wait "$SIM_PID" 2>/dev/null || true
}

# sim_log NAME: the simulator log of unit namespace NAME.
sim_log() { cat "$SEARCH_TMP/$1.log"; }

# sim_search_requests NAME: one line "SOURCE -> DESTINATION len=N frame=F"
# per search request the simulator in NAME received, sorted.
sim_search_requests() {
  local line
  while read -r line; do
    [[ "$line" =~ ^udp\ ([0-9.:]+)\ -\>\ ([0-9.:]+)\ .*cmd=0x0900\ len=([0-9]+)\ frame=([a-z]+) ]] &&
      echo "${BASH_REMATCH[1]} -> ${BASH_REMATCH[2]} len=${BASH_REMATCH[3]} frame=${BASH_REMATCH[4]}"
  done <"$SEARCH_TMP/$1.log" | sort
  return 0
}

# sim_replies_sent NAME UNIT-ADDRESS: how many search replies the simulator
# in NAME sent from that unit.
sim_replies_sent() {
  local count
  count=$(grep -c "^reply unit=$2 .*cmd=0x0900" "$SEARCH_TMP/$1.log" || true)
  echo "${count:-0}"
}

# search_run OUT [ARGS...]: runs `volmctl search ARGS` in the PC namespace;
# its output goes to OUT, its error output to OUT.err. Sets SEARCH_RC (exit
# status) and SEARCH_MS (wall time in milliseconds).
search_run() {
  local out=$1 t0 t1
  shift
  t0=$(date +%s%N)
  if lab_exec pc "$VOLMCTL" search "$@" >"$out" 2>"$out.err"; then
    SEARCH_RC=0
  else
    SEARCH_RC=$?
  fi
  t1=$(date +%s%N)
  SEARCH_MS=$(((t1 - t0) / 1000000))
}

# search_run_measured OUT [ARGS...]: search_run, and SEARCH_KB, the peak
# resident memory of volmctl in kB.
search_run_measured() {
  local out=$1 figures
  shift
  figures=$(lab_exec pc "$LAB_PYTHON" - "$out" "$VOLMCTL" search "$@" <<'EOF'
import resource, subprocess, sys, time

out = sys.argv[1]
t0 = time.monotonic()
with open(out, "w") as o, open(out + ".err", "w") as e:
    rc = subprocess.call(sys.argv[2:], stdout=o, stderr=e)
ms = int((time.monotonic() - t0) * 1000)
print(rc, ms, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
EOF
  )
  read -r SEARCH_RC SEARCH_MS SEARCH_KB <<<"$figures"
}

# volmctl_start_ms: how long `volmctl --help` takes in the PC namespace, in
# milliseconds, the longest of two runs after a first one: the part of every
# run that is the program starting (Wine's start, for the Windows program),
# for time limits that are about the work alone.
volmctl_start_ms() {
  local run t0 t1 longest=0
  lab_exec pc "$VOLMCTL" --help >/dev/null 2>&1 || true
  for run in 1 2; do
    t0=$(date +%s%N)
    lab_exec pc "$VOLMCTL" --help >/dev/null 2>&1 || true
    t1=$(date +%s%N)
    (((t1 - t0) / 1000000 > longest)) && longest=$(((t1 - t0) / 1000000))
  done
  echo "$longest"
}

# json_load FILE: reads the JSON array `volmctl search --json` printed into
# the associative array J:
#   J[count]             number of units
#   J[order]             their ip fields in list order, space-separated
#   J[IP:PATH]           a field of the unit with that ip, PATH as in
#                        "status", "current.ip" or "serial.baud"; texts as
#                        they are, true/false, numbers in decimal
#   J[IP#2:PATH]         the same of the second unit listed with that ip
#   J[IP:listed]         how often the ip is listed
#   J[IP:local_addrs]    the local_addr of each listing, sorted, space-separated
# Fails when FILE is not a JSON array of objects.
json_load() {
  declare -gA J=()
  local flat key value
  flat=$("$LAB_PYTHON" - "$1" <<'EOF'
import json, sys

units = json.load(open(sys.argv[1], encoding="utf-8"))
assert isinstance(units, list) and all(isinstance(u, dict) for u in units)

def text(v):
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, str):
        return v.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
    return json.dumps(v)

def walk(prefix, path, v):
    if isinstance(v, dict):
        for k, x in v.items():
            walk(prefix, path + [k], x)
    else:
        print("%s:%s\t%s" % (prefix, ".".join(path), text(v)))

print("count\t%d" % len(units))
print("order\t%s" % " ".join(str(u.get("ip")) for u in units))
seen = {}
for u in units:
    ip = str(u.get("ip"))
    seen.setdefault(ip, []).append(str(u.get("local_addr")))
    n = len(seen[ip])
    walk(ip if n == 1 else "%s#%d" % (ip, n), [], u)
for ip, addrs in seen.items():
    print("%s:listed\t%d" % (ip, len(addrs)))
    print("%s:local_addrs\t%s" % (ip, " ".join(sorted(addrs))))
EOF
  ) || { lab__fail "not the JSON of a search: $(head -c 300 "$1")"; return 1; }
  while IFS=$'\t' read -r key value; do
    J[$key]=$value
  done <<<"$flat"
}

# json_expect_fields: reads lines "IP PATH EXPECTED..." from standard input
# and checks each field of the last json_load (EXPECTED is the rest of the
# line and may hold blanks; "<absent>" for a unit that must not be listed,
# with PATH "listed").
json_expect_fields() {
  local ip path expected
  while read -r ip path expected; do
    if [ -z "$ip" ] || [ "${ip:0:1}" = "#" ]; then continue; fi
    lab_expect "$ip $path" "$expected" "${J[$ip:$path]-<absent>}"
  done
}

# search_table_row OUT IP: the row of the human table in OUT whose IP column
# is IP, blanks between columns squeezed to " | " ("3 | 10.200.1.9 | ...").
search_table_row() {
  "$LAB_PYTHON" - "$1" "$2" <<'EOF'
import re, sys

for line in open(sys.argv[1], encoding="utf-8"):
    cells = re.split(r"  +", line.rstrip("\n"))
    if len(cells) > 1 and cells[1] == sys.argv[2]:
        print(" | ".join(cells))
EOF
}
