#!/usr/bin/env bash
# Times kesp-cli set over many small tracks against the kesp-cli of another
# revision, on copies of the same tracks, taking turns round by round; checks
# the median of each round's ratio against a goal. Each round sets Labels on
# and then off, so that every track is written every time.
# Usage: bash bench/set-against.sh REVISION [GOAL]   (GOAL: the most the ratio may be, default 1.15)
# MANY_TRACKS sets how many tracks (default 20,000).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
revision="${1:?usage: set-against.sh REVISION [GOAL]}"
goal="${2:-1.15}"
"$root/scripts/install-deps.sh" bench
build="$root/build/bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESP_BUILD_BENCH=ON -DKESP_BUILD_APP=OFF \
  -DKESP_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/kesp-set-against.XXXXXX")"
trap 'git -C "$root" worktree remove --force "$work/source" 2>/dev/null || true; rm -rf "$work"' EXIT
git -C "$root" worktree add -q --detach "$work/source" "$revision"
cmake -S "$work/source" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DKESP_BUILD_APP=OFF -DKESP_BUILD_TESTS=OFF \
  >/dev/null
cmake --build "$work/build" -j"$(nproc)" --target kesp-cli >/dev/null

mkdir -p "$work/now" "$work/then"
"$build/bench/kesp-bench-generate" --tracks "$work/now" "${MANY_TRACKS:-20000}" 4096 65536
cp -r "$work/now/." "$work/then"
now="$build/cli/kesp-cli" then="$work/build/cli/kesp-cli"
ms() { local start; start=$(date +%s%N); (cd "$1" && "$2" set -q --labels="$3" -- *.trk) || true; echo $((($(date +%s%N) - start) / 1000000)); }
ratios=()
echo "== set over ${MANY_TRACKS:-20000} tracks of 4-64 KiB, this tree against $revision"
for round in 0 1 2 3 4 5; do
  for value in on off; do
    t=$(ms "$work/then" "$then" "$value")
    n=$(ms "$work/now" "$now" "$value")
    [ "$round" -ge 1 ] || continue
    echo "  $revision $t ms, now $n ms"
    ratios+=("$(awk -v a="$n" -v b="$t" 'BEGIN { print a / b }')")
  done
done
median=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
if awk "BEGIN { exit !($median <= $goal) }"; then
  echo "ok    set at most $goal x $revision's ($median)"
else
  echo "MISS  set at most $goal x $revision's ($median)"
  exit 1
fi
