# The check scripts' one way to report: `check NAME COMMAND...` runs the
# command and prints one line, with the command's output below a failure;
# `checks_done WHAT` prints the counts and fails if any check did.
passed=0 failed=0
check() {
  local name="$1" output; shift
  if output="$("$@" 2>&1)"; then
    echo "ok    $name"; passed=$((passed + 1))
  else
    echo "FAIL  $name"; echo "$output" | sed 's/^/      /'; failed=$((failed + 1))
  fi
}
checks_done() {
  echo "$1: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
