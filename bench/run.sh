#!/usr/bin/env bash
# Times the scanner against the limit (a plain read loop through a 32 KiB
# buffer) on page-cached generated files that are hard for a scanner (binary
# with near misses of the markers, and text dense with attributes), side by
# side with GNU grep, and measures peak memory.
# Usage: bash bench/run.sh [SIZE_BYTES]   (default 1 GiB)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" bench
size="${1:-1073741824}"
build="$root/build/bench"
data="$build/data"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESP_BUILD_BENCH=ON -DKESP_BUILD_APP=OFF \
  -DKESP_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
bin="$build/bench"
cli="$build/cli/kesp-cli"

mkdir -p "$data"
hard="$data/hard-$size.trk"
near="$data/hard-$size-marker.trk"
dense="$data/attributes-$size.trk"
small="$data/hard-1m.trk"
[ -f "$hard" ] || "$bin/kesp-bench-generate" "$hard" "$size"
[ -f "$near" ] || "$bin/kesp-bench-generate" "$near" "$size" --marker-near-end
[ -f "$dense" ] || "$bin/kesp-bench-generate" "$dense" "$size" --attributes
[ -f "$small" ] || "$bin/kesp-bench-generate" "$small" 1048576
cat "$hard" "$near" "$dense" "$small" >/dev/null  # into the page cache

echo "== one block in memory, per kernel"
"$bin/kesp-bench-blocks" --benchmark_min_time=0.3 2>/dev/null | grep ScanBlock

marker='AwacsViewFilter="'
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
check() { if awk "BEGIN { exit !($2) }"; then echo "ok    $1"; else echo "MISS  $1"; failed=1; fi; }
failed=0

# Times the read loop, one scan, kesp-cli show and grep on one file and checks
# the scan and show against the read loop.
measure() {
  local label="$1" file="$2" json="$data/hyperfine-$1.json"
  echo
  echo "== $label, $(numfmt --to=iec "$size") page-cached"
  hyperfine -N -i --warmup 3 --runs 20 --export-json "$json" --style basic \
    -n read-loop "$bin/kesp-bench-read $file" \
    -n scan "$bin/kesp-bench-scan $file" \
    -n cli-show "$cli show $file" \
    -n grep "env LC_ALL=C grep -F -i -b -o -m1 '$marker' $file" >/dev/null 2>&1
  # The medians, in seconds, in the order given above.
  local medians names i
  mapfile -t medians < <(grep -o '"median": *[0-9.e-]*' "$json" | sed 's/.*: *//')
  names=(read-loop scan cli-show grep)
  printf '%-14s %10s %14s\n' command median "x the limit"
  for i in "${!names[@]}"; do
    printf '%-14s %8.1f ms %14s\n' "${names[$i]}" "$(awk -v m="${medians[$i]}" 'BEGIN { print m * 1000 }')" \
      "$(ratio "${medians[$i]}" "${medians[0]}")"
  done
  check "$label: one scan at most 1.25 x the limit ($(ratio "${medians[1]}" "${medians[0]}"))" \
    "${medians[1]} <= 1.25 * ${medians[0]}"
  check "$label: kesp-cli show at most 1.5 x the limit ($(ratio "${medians[2]}" "${medians[0]}"))" \
    "${medians[2]} <= 1.5 * ${medians[0]}"
}

measure "binary with near misses" "$hard"
measure "binary, marker near the end" "$near"
measure "text dense with attributes" "$dense"
echo
echo "== ripgrep, for comparison"
hyperfine -N -i --warmup 1 --runs 5 --style basic \
  -n ripgrep "rg -F -i -b -o -m1 -a '$marker' $hard" 2>/dev/null | grep -E 'Time'

peak() { /usr/bin/time -f %M "$bin/kesp-bench-scan" "$1" 2>&1 >/dev/null | tail -1; }
big_kib="$(peak "$hard")"
small_kib="$(peak "$small")"
echo
check "peak memory of a scan: $big_kib KiB for $(numfmt --to=iec "$size"), $small_kib KiB for 1 MiB" \
  "$big_kib - $small_kib <= 1024"
exit "$failed"
