#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan and UBSan) and runs each for
# a bounded time from the starting inputs in fuzz/corpus/. New inputs go under
# build/fuzz/, so the inputs in the repo stay as they are.
# Usage: bash fuzz/run.sh [SECONDS_EACH]   (default 30)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" test
seconds="${1:-30}"
build="${KESP_FUZZ_BUILD:-$root/build/fuzz}"

CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESP_BUILD_FUZZ=ON \
  -DKESP_BUILD_APP=OFF -DKESP_BUILD_TESTS=OFF -DKESP_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target ScanFuzz LoadSaveFuzz >/dev/null

passed=0
failed=0
for target in ScanFuzz LoadSaveFuzz; do
  case "$target" in ScanFuzz) inputs=scan ;; LoadSaveFuzz) inputs=loadsave ;; esac
  corpus="$build/corpus/$inputs"
  mkdir -p "$corpus" "$build/crashes"
  echo "== $target for $seconds s"
  if "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
       -artifact_prefix="$build/crashes/$target-" "$corpus" "$root/fuzz/corpus/$inputs" \
       >"$build/$target.log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^Done' "$build/$target.log" || true
    passed=$((passed + 1))
  else
    tail -40 "$build/$target.log"
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
