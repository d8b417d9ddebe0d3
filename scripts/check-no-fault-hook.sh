#!/usr/bin/env bash
# Checks that the shipped programs carry none of the file layer's fault hook
# (sys/Faults.h), which only the test programs are built with: no symbol of
# it (Next, Arm, Disarm, CallsSeen, Fired, SystemError, its plan, a hooked
# Through) in any of them. A test program must show the hook, so that a
# program whose symbols nm cannot see does not pass unseen.
# Usage: check-no-fault-hook.sh NM TEST-PROGRAM SHIPPED-PROGRAM...
set -euo pipefail
nm="$1" tested="$2"
shift 2
hook='kesp::sys::faults::(Next|Arm|ArmAction|Disarm|CallsSeen|Fired|SystemError|Through<|\(anonymous namespace\))'
failed=0
hooked() { "$nm" -C "$1" | grep -E "$hook"; }
if ! hooked "$tested" >/dev/null; then
  echo "FAIL  $tested: no fault hook seen in a test program; nm shows no symbols?"
  failed=1
fi
for program in "$@"; do
  if found="$(hooked "$program")"; then
    echo "FAIL  $program carries the fault hook:"
    head -5 <<< "$found"
    failed=1
  else
    echo "ok    $program carries no fault hook"
  fi
done
exit "$failed"
