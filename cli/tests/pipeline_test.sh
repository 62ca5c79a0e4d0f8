#!/usr/bin/env bash
# hailstone-cli in a shell pipeline whose reader stops early, as a person
# runs it: pipeline_test.sh PROGRAM [RUNNER...]. The runner (Wine for the
# Windows build) goes in front of the program. Expects the first answer,
# exit status 1 and not a word on standard error.
set -uo pipefail
program=$1
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for ((k = 0; k < 50000; ++k)); do echo '1 1000'; done >"$scratch/in"
"$@" "$program" <"$scratch/in" 2>"$scratch/err" | head -n 1 >"$scratch/out"
status=${PIPESTATUS[0]}

failed=0
check() { # WHAT EXPECTED GOT
  if [ "$2" != "$3" ]; then
    echo "pipeline_test: $1: expected '$2', got '$3'" >&2
    failed=1
  fi
}
check "first answer" "1 1000 179" "$(cat "$scratch/out")"
check "exit status" 1 "$status"
check "standard error" "" "$(cat "$scratch/err")"
[ $failed -eq 0 ] && echo "pipeline_test: passed"
exit $failed
