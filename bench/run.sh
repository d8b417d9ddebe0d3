#!/usr/bin/env bash
# Times the scanner against the limit (a plain read loop through a 32 KiB
# buffer) on page-cached generated files that are hard for a scanner, side by
# side with GNU grep and ripgrep, and measures peak memory.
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
small="$data/hard-1m.trk"
[ -f "$hard" ] || "$bin/kesp-bench-generate" "$hard" "$size"
[ -f "$near" ] || "$bin/kesp-bench-generate" "$near" "$size" --marker-near-end
[ -f "$small" ] || "$bin/kesp-bench-generate" "$small" 1048576
cat "$hard" "$near" "$small" >/dev/null  # into the page cache

echo "== one block in memory, per kernel"
"$bin/kesp-bench-blocks" --benchmark_min_time=0.3 2>/dev/null | grep ScanBlock

marker='AwacsViewFilter="'
json="$data/hyperfine.json"
echo
echo "== whole commands, $(numfmt --to=iec "$size") page-cached"
hyperfine -N -i --warmup 3 --runs 20 --export-json "$json" --style basic \
  -n read-loop "$bin/kesp-bench-read $hard" \
  -n scan-absent "$bin/kesp-bench-scan $hard" \
  -n scan-near-end "$bin/kesp-bench-scan $near" \
  -n cli-show "$cli show $hard" \
  -n grep "env LC_ALL=C grep -F -i -b -o -m1 '$marker' $hard" \
  -n ripgrep "rg -F -i -b -o -m1 -a '$marker' $hard" >/dev/null 2>&1

# The medians, in seconds, in the order given above.
mapfile -t medians < <(grep -o '"median": *[0-9.e-]*' "$json" | sed 's/.*: *//')
names=(read-loop scan-absent scan-near-end cli-show grep ripgrep)
limit="${medians[0]}"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf '%-14s %10s %14s\n' command median "x the limit"
for i in "${!names[@]}"; do
  printf '%-14s %8.1f ms %14s\n' "${names[$i]}" "$(awk -v m="${medians[$i]}" 'BEGIN { print m * 1000 }')" \
    "$(ratio "${medians[$i]}" "$limit")"
done

scan="${medians[1]}"
show="${medians[3]}"
grep_time="${medians[4]}"
check() { if awk "BEGIN { exit !($2) }"; then echo "ok    $1"; else echo "MISS  $1"; failed=1; fi; }
failed=0
echo
check "one scan at most 1.5 x the limit ($(ratio "$scan" "$limit"))" "$scan <= 1.5 * $limit"
check "one scan at least twice as fast as grep ($(ratio "$grep_time" "$scan") x)" "$grep_time >= 2 * $scan"
check "kesp-cli show at most 2 x the limit ($(ratio "$show" "$limit"))" "$show <= 2 * $limit"

peak() { /usr/bin/time -f %M "$bin/kesp-bench-scan" "$1" 2>&1 >/dev/null | tail -1; }
big_kib="$(peak "$hard")"
small_kib="$(peak "$small")"
check "peak memory of a scan: $big_kib KiB for $(numfmt --to=iec "$size"), $small_kib KiB for 1 MiB" \
  "$big_kib - $small_kib <= 1024"
exit "$failed"
