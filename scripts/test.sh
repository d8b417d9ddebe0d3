#!/usr/bin/env bash
# Builds KESP and runs every test: once in a plain build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz targets for
# a bounded time.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" test
jobs="$(nproc)"

run_suite() {
  local build="$1"; shift
  cmake -S "$root" -B "$build" "$@" >/dev/null
  cmake --build "$build" -j"$jobs"
  (cd "$build" && ctest --output-on-failure -j"$jobs")
}

echo "== plain build"
run_suite "$root/build/test"
echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" \
LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  run_suite "$root/build/sanitize" -DKESP_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
echo "== fuzz targets, 30 s each"
KESP_FUZZ_BUILD="$root/build/fuzz-test" bash "$root/fuzz/run.sh" 30
