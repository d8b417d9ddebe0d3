#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan and UBSan) and runs each for
# a bounded time from the starting inputs in fuzz/corpus/; then the scanner's
# target again as a 32-bit program, under qemu-i386-static, for the 32-bit
# kernels. New inputs go under build/fuzz/, so the inputs in the repo stay as
# they are.
# Usage: bash fuzz/run.sh [SECONDS_EACH]   (default 30)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" test i386
seconds="${1:-30}"
build="${KESP_FUZZ_BUILD:-$root/build/fuzz}"

CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESP_BUILD_FUZZ=ON \
  -DKESP_BUILD_APP=OFF -DKESP_BUILD_TESTS=OFF -DKESP_WERROR=ON >/dev/null
cmake --build "$build" -j"${KESP_JOBS:-$(nproc)}" --target ScanFuzz LoadSaveFuzz >/dev/null
# The scanner's target for 32-bit x86, linked with clang's 32-bit runtimes;
# under QEMU's user mode AddressSanitizer's shadow memory does not fit, so
# UndefinedBehaviorSanitizer alone.
build32="$build-i386"
CXX=clang++ cmake -S "$root" -B "$build32" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESP_BUILD_FUZZ=ON \
  -DKESP_FUZZ_SANITIZERS=undefined -DKESP_BUILD_PROGRAMS=OFF -DKESP_BUILD_TESTS=OFF -DKESP_WERROR=ON \
  -DCMAKE_CXX_FLAGS=-m32 -DCMAKE_EXE_LINKER_FLAGS=-m32 >/dev/null
cmake --build "$build32" -j"${KESP_JOBS:-$(nproc)}" --target ScanFuzz >/dev/null

passed=0
failed=0
for run in ScanFuzz LoadSaveFuzz ScanFuzz-i386; do
  target="${run%-i386}" runner=() from="$build"
  if [ "$run" != "$target" ]; then runner=(qemu-i386-static) from="$build32"; fi
  case "$target" in ScanFuzz) inputs=scan ;; LoadSaveFuzz) inputs=loadsave ;; esac
  corpus="$from/corpus/$inputs"
  mkdir -p "$corpus" "$build/crashes"
  echo "== $run for $seconds s"
  if "${runner[@]}" "$from/fuzz/$target" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
       -artifact_prefix="$build/crashes/$run-" "$corpus" "$root/fuzz/corpus/$inputs" \
       >"$build/$run.log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^Done' "$build/$run.log" || true
    passed=$((passed + 1))
  else
    tail -40 "$build/$run.log"
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
