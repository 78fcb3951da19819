# shellcheck shell=bash
# Helpers of the hostile-unit lab tests: a volmctl run measured for its wall
# time and peak memory, and checks that both stay inside what the
# operation's own time-outs and a small program allow.
# shellcheck source=tests/lab/unit_lib.sh
source "$VOLM_SOURCE_DIR/tests/lab/unit_lib.sh"

# Peak resident memory any single run may reach, in kB. A volmctl run takes
# a few MB; a unit that floods it must not make that grow.
HOSTILE_RSS_LIMIT_KB=${HOSTILE_RSS_LIMIT_KB:-32768}

# ctl_measure OUT ARGS...: as ctl_run, and CTL_MS (wall time, ms) and
# CTL_RSS_KB (peak resident set) from /usr/bin/time in the PC namespace.
ctl_measure() {
  local out=$1 t0 t1
  shift
  t0=$(date +%s%N)
  if lab_exec pc /usr/bin/time -f '%M' -o "$out.time" "$VOLMCTL" "$@" </dev/null >"$out" \
    2>"$out.err"; then
    CTL_RC=0
  else
    CTL_RC=$?
  fi
  t1=$(date +%s%N)
  CTL_MS=$(((t1 - t0) / 1000000))
  CTL_RSS_KB=$(tail -n 1 "$out.time")
  echo "figures: $* -> exit $CTL_RC, ${CTL_MS} ms, peak RSS ${CTL_RSS_KB} kB"
}

# expect_bounded WHAT MIN_MS MAX_MS: the last ctl_measure took between MIN_MS
# and MAX_MS and stayed under the memory limit.
expect_bounded() {
  lab_expect "$1: time within ${2}..${3} ms" yes \
    "$([ "$CTL_MS" -ge "$2" ] && [ "$CTL_MS" -le "$3" ] && echo yes || echo "no ($CTL_MS ms)")"
  lab_expect "$1: peak RSS under ${HOSTILE_RSS_LIMIT_KB} kB" yes \
    "$([ "${CTL_RSS_KB:-999999999}" -le "$HOSTILE_RSS_LIMIT_KB" ] && echo yes ||
      echo "no (${CTL_RSS_KB} kB)")"
}

# units_config FILE UNIT-JSON...: a configuration of the given units.
units_config() {
  local file=$1 first=1 u
  shift
  {
    printf '{"units": ['
    for u in "$@"; do
      [ "$first" -eq 1 ] || printf ', '
      first=0
      printf '{%s}' "$u"
    done
    printf ']}\n'
  } >"$file"
}
