#!/usr/bin/env bash
# Times the scanner against the limit (a plain read loop through a 32 KiB
# buffer) on page-cached generated files that are hard for a scanner (binary
# with near misses of the markers, and text dense with attributes), side by
# side with GNU grep, as the median of each round's ratio to the read loop,
# and measures peak memory.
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
check() { if awk "BEGIN { exit !($2) }"; then echo "ok    $1"; else echo "MISS  $1"; failed=1; fi; }
failed=0

# Nanoseconds one run of a command takes, from its start to its end.
elapsed() {
  local start
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  echo $(($(date +%s%N) - start))
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Times the read loop, one scan, kesp-cli show and grep on one file, round by
# round so that the machine's drift touches them alike, and checks the median
# of each round's ratio to the read loop.
measure() {
  local label="$1" file="$2" rounds=21 round i
  local commands=("$bin/kesp-bench-read $file" "$bin/kesp-bench-scan $file" "$cli show $file"
    "env LC_ALL=C grep -F -i -b -o -m1 $marker $file")
  local names=(read-loop scan cli-show grep) times=() ratios=()
  echo
  echo "== $label, $(numfmt --to=iec "$size") page-cached, $rounds rounds"
  for round in $(seq -2 "$rounds"); do
    local took=()
    for i in "${!commands[@]}"; do
      # shellcheck disable=SC2086  # each command is split into its words on purpose
      took[$i]=$(elapsed ${commands[$i]})
    done
    [ "$round" -ge 1 ] || continue  # the first three warm up
    for i in "${!commands[@]}"; do
      times[$i]+="${took[$i]} "
      ratios[$i]+="$(awk -v a="${took[$i]}" -v b="${took[0]}" 'BEGIN { print a / b }') "
    done
  done
  local medianTime=() medianRatio=()
  printf '%-14s %10s %14s\n' command median "x the limit"
  for i in "${!names[@]}"; do
    medianTime[$i]=$(tr ' ' '\n' <<<"${times[$i]}" | grep . | median)
    medianRatio[$i]=$(tr ' ' '\n' <<<"${ratios[$i]}" | grep . | median)
    printf '%-14s %8.1f ms %14.2f\n' "${names[$i]}" "$(awk -v m="${medianTime[$i]}" 'BEGIN { print m / 1e6 }')" \
      "${medianRatio[$i]}"
  done
  check "$label: one scan at most 1.25 x the limit ($(printf %.2f "${medianRatio[1]}"))" "${medianRatio[1]} <= 1.25"
  check "$label: kesp-cli show at most 1.5 x the limit ($(printf %.2f "${medianRatio[2]}"))" "${medianRatio[2]} <= 1.5"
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
