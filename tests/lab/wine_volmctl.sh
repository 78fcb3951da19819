#!/usr/bin/env bash
# wine_volmctl.sh ARGS...: `volmctl.exe ARGS` under Wine, standing in for
# the Linux volmctl in the lab tests (VOLM_LAB_VOLMCTL). Runs only inside a
# lab's PC namespace: Wine's server creates the program's sockets, so each
# lab gets a prefix (and so a server) of its own, started in that namespace.
#   VOLM_WINDOWS_VOLMCTL    the volmctl.exe to run
#   VOLM_WINE_TEMPLATE      an initialised Wine prefix, copied per lab
# The copy is hard links but for the registry files Wine rewrites, so it is
# quick and small; copies of labs that are gone are removed on the way.
# Windows ends lines with CR LF; into files and pipes they are given out as
# LF, so outputs compare with the Linux program's.
set -uo pipefail
exe=${VOLM_WINDOWS_VOLMCTL:?VOLM_WINDOWS_VOLMCTL is not set}
template=${VOLM_WINE_TEMPLATE:?VOLM_WINE_TEMPLATE is not set}
ns=$(ip netns identify $$ 2>/dev/null)
if [[ ! $ns =~ ^vlab-([0-9a-f]+)-pc$ ]]; then
  echo "wine_volmctl.sh: not inside a lab's PC namespace; refusing to run" >&2
  exit 125
fi
lab_id=${BASH_REMATCH[1]}
root=${VOLM_WINE_LAB_ROOT:-${TMPDIR:-/tmp}/volm-wine-labs}
prefix=$root/$lab_id
mkdir -p "$root"
(
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    for old in "$root"/*/; do
      id=$(basename "$old")
      [ -e "/run/netns/vlab-$id-pc" ] || rm -rf "$old"
    done
    rm -rf "$prefix.tmp"
    cp -al "$template" "$prefix.tmp"
    for reg in "$prefix.tmp"/*.reg; do cp --remove-destination "$template/$(basename "$reg")" "$reg"; done
    mv "$prefix.tmp" "$prefix"
  fi
) 9>"$root/.lock"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# One server for the lab's life: without it every run would start Wine's
# server and services anew. The services are started by a first run that
# has no output, so that they hold none of the callers' pipes open.
# Teardown ends them with the namespace's other processes.
if [ ! -e "$prefix/.volm-lab-started" ]; then
  wineserver -p >/dev/null 2>&1 </dev/null || true
  wine "$exe" --help >/dev/null 2>&1 </dev/null || true
  touch "$prefix/.volm-lab-started"
fi
# A person (or a test playing one) at a terminal gets the program as it is.
if [ -t 1 ]; then exec wine "$exe" "$@"; fi
{
  wine "$exe" "$@" 2>&1 1>&3 3>&- | tr -d '\r' >&2
  exit "${PIPESTATUS[0]}"
} 3>&1 | tr -d '\r'
exit "${PIPESTATUS[0]}"
