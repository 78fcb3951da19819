#!/usr/bin/env bash
# wine_volmctl.sh ARGS...: `volmctl.exe ARGS` under Wine, standing in for
# the Linux volmctl in the lab tests (VOLM_LAB_VOLMCTL). Runs only inside a
# lab's PC namespace, where scripts/lib/wine-run gives it a Wine prefix (and
# so a Wine server, which is what creates the sockets) of that namespace.
#   VOLM_WINDOWS_VOLMCTL    the volmctl.exe to run
#   VOLM_WINE_TEMPLATE      the Windows build's Wine prefix
# Windows ends lines with CR LF; into files and pipes they are given out as
# LF, so outputs compare with the Linux program's.
set -uo pipefail
exe=${VOLM_WINDOWS_VOLMCTL:?VOLM_WINDOWS_VOLMCTL is not set}
template=${VOLM_WINE_TEMPLATE:?VOLM_WINE_TEMPLATE is not set}
wine_run=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib" && pwd)/wine-run
ns=$(ip netns identify $$ 2>/dev/null)
if [[ ! $ns =~ ^vlab-[0-9a-f]+-pc$ ]]; then
  echo "wine_volmctl.sh: not inside a lab's PC namespace; refusing to run" >&2
  exit 125
fi
# One server for the lab's life: without it every run would start Wine's
# server and services anew. The services are started by a first run that
# has no output, so that they hold none of the callers' pipes open.
# Teardown ends them with the namespace's other processes.
marker=${template}-by-netns/$(stat -L -c %i /proc/self/ns/net)/.volm-lab-started
if [ ! -e "$marker" ]; then
  VOLM_WINE_PERSISTENT=1 "$wine_run" "$template" "$exe" --help >/dev/null 2>&1 </dev/null || true
  touch "$marker"
fi
# At a terminal the program gets one too; what Wine's console draws there is
# given out as plain text.
if [ -t 0 ] && [ -t 1 ]; then
  exec python3 "$(dirname "${BASH_SOURCE[0]}")/wine_console.py" "$wine_run" "$template" "$exe" "$@"
fi
{
  "$wine_run" "$template" "$exe" "$@" 2>&1 1>&3 3>&- | tr -d '\r' >&2
  exit "${PIPESTATUS[0]}"
} 3>&1 | tr -d '\r'
exit "${PIPESTATUS[0]}"
