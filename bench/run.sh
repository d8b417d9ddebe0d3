#!/usr/bin/env bash
# Times the scanner against the limit (a plain read loop through a 32 KiB
# buffer) on page-cached generated files that are hard for a scanner (binary
# with near misses of the markers, text dense with attributes, and such text
# whose names are the markers' one letter off), with
# every kernel the processor runs, for one marker and for five, side by side
# with GNU grep, as the median of each round's ratio to the read loop; checks
# each kernel's goals and measures peak memory. Then the regimes players
# meet (regimes, below): many small tracks, many mid-sized ones, realistic
# tracks of every size, and cold reads, each against its floor.
# Usage: bash bench/run.sh [SIZE_BYTES]   (default 1 GiB)
#        bash bench/run.sh --regimes      (the regimes alone)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" bench
regimes_only=0
if [ "${1:-}" = --regimes ]; then regimes_only=1; shift; fi
size="${1:-1073741824}"
build="$root/build/bench"
data="$build/data"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESP_BUILD_BENCH=ON -DKESP_BUILD_APP=OFF \
  -DKESP_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
bin="$build/bench"
cli="$build/cli/kesp-cli"
failed=0
check() { if awk "BEGIN { exit !($2) }"; then echo "ok    $1"; else echo "MISS  $1"; failed=1; fi; }
# Nanoseconds one run of a command takes, from its start to its end.
elapsed() {
  local start
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  echo $(($(date +%s%N) - start))
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

source "$root/bench/regimes.sh"
if [ "$regimes_only" = 1 ]; then
  regimes
  exit "$failed"
fi

mkdir -p "$data"
hard="$data/hard-$size.trk"
near="$data/hard-$size-marker.trk"
dense="$data/attributes-$size.trk"
alike="$data/look-alikes-$size.trk"
small="$data/hard-1m.trk"
[ -f "$hard" ] || "$bin/kesp-bench-generate" "$hard" "$size"
[ -f "$near" ] || "$bin/kesp-bench-generate" "$near" "$size" --marker-near-end
[ -f "$dense" ] || "$bin/kesp-bench-generate" "$dense" "$size" --attributes
[ -f "$alike" ] || "$bin/kesp-bench-generate" "$alike" "$size" --look-alikes
[ -f "$small" ] || "$bin/kesp-bench-generate" "$small" 1048576
cat "$hard" "$near" "$dense" "$alike" "$small" >/dev/null  # into the page cache

echo "== one block in memory, per kernel"
"$bin/kesp-bench-blocks" --benchmark_min_time=0.3 2>/dev/null | grep ScanBlock

marker='AwacsViewFilter="'

# The goals, per kernel: the most one scan for one marker and one for all
# five may take, as times the read loop ("-" for none).
goal_one() { case "$1" in plain) echo - ;; sse2 | ssse3) echo 1.5 ;; *) echo 1.25 ;; esac; }
goal_five() { case "$1" in plain) echo 4 ;; sse2 | ssse3) echo 2 ;; *) echo 1.5 ;; esac; }
kernels=($("$bin/kesp-bench-scan" --kernels))

# Times the read loop, one scan for one marker and one for all five with each
# kernel the processor runs, kesp-cli show and grep on one file, round by
# round so that the machine's drift touches them alike, and checks the median
# of each round's ratio to the read loop.
measure() {
  local label="$1" file="$2" rounds=21 round i kernel
  local commands=("$bin/kesp-bench-read $file") names=(read-loop)
  for kernel in "${kernels[@]}"; do
    commands+=("$bin/kesp-bench-scan $file --kernel $kernel" "$bin/kesp-bench-scan $file --five --kernel $kernel")
    names+=("$kernel-one" "$kernel-five")
  done
  commands+=("$cli show $file" "env LC_ALL=C grep -F -i -b -o -m1 $marker $file")
  names+=(cli-show grep)
  local times=() ratios=()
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
  for i in "${!names[@]}"; do
    local name="${names[$i]}" ratio
    ratio="$(printf %.2f "${medianRatio[$i]}")"
    case "$name" in
      *-one|*-five)
        kernel="${name%-*}"
        local goal
        if [ "${name##*-}" = one ]; then goal="$(goal_one "$kernel")"; else goal="$(goal_five "$kernel")"; fi
        [ "$goal" = - ] && continue
        local markers="one marker"
        [ "${name##*-}" = five ] && markers="five markers"
        check "$label: $kernel, $markers, at most $goal x the limit ($ratio)" "${medianRatio[$i]} <= $goal" ;;
      cli-show) check "$label: kesp-cli show at most 1.5 x the limit ($ratio)" "${medianRatio[$i]} <= 1.5" ;;
    esac
  done
}

measure "binary with near misses" "$hard"
measure "binary, marker near the end" "$near"
measure "text dense with attributes" "$dense"
measure "text of names one letter off the markers'" "$alike"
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
regimes
exit "$failed"
