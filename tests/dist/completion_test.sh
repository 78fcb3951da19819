#!/usr/bin/env bash
# The bash completion of volmctl offers the commands, the subcommands, each
# command's options and the values of the options that take a fixed set.
set -uo pipefail
source "${1:?the completion script}"
failed=0
complete_line() {
  COMP_LINE=$1
  read -r -a COMP_WORDS <<<"$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _volmctl
  echo "${COMPREPLY[*]}"
}
while IFS='|' read -r line expected; do
  actual=$(complete_line "$line")
  if [ "$actual" = "$expected" ]; then
    echo "ok   [$line]"
  else
    echo "FAIL [$line]: expected [$expected], got [$actual]"
    failed=1
  fi
done <<'EOF'
volmctl |search assign-ip ping serial info backup restore restart --help --version
volmctl se|search serial
volmctl r|restore restart
volmctl serial |get set
volmctl info s|set
volmctl serial set 10.0.0.7 --pa|--parity
volmctl serial set 10.0.0.7 --parity |none even odd
volmctl serial get 10.0.0.7 --|--json --help
volmctl search --|--filter --name --json --csv --window --target --help
volmctl assign-ip --p|--plan
volmctl assign-ip 10.0.0.7 --ip |
volmctl restore --|--to --network --yes --json --help
volmctl info vqk6310 10.0.0.7 --|--json --help --yes
EOF
# Every command volmctl has is offered (the list drifts when one is added).
if [ -n "${2:-}" ]; then
  known=$("$2" --help | awk '/^Subcommands:/ { on = 1; next } on && /^  [a-z]/ { print $1 }' | sort | tr '\n' ' ')
  offered=$(complete_line "volmctl " | tr ' ' '\n' | grep -v '^-' | sort | tr '\n' ' ')
  if [ "$known" = "$offered" ]; then
    echo "ok   every command of volmctl --help is offered"
  else
    echo "FAIL commands: volmctl has [$known], the completion offers [$offered]"
    failed=1
  fi
fi
exit $failed
