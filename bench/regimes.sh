# The regimes players meet, each against its floor: a one-buffer
# open-read-close loop (kesp-bench-read) and ripgrep with the five markers
# (rg -c -i -F), or cat for a cold read. Sourced by run.sh, which gives
# $bin, $cli, $data, check, elapsed and median. Every figure is the median
# of rounds in which the commands take turns, so that the machine's drift
# touches them alike.
# MANY_TRACKS and MID_TRACKS say how many small and mid-sized tracks.

markers=(-e 'AircraftSwitching="' -e 'ExternalLabels="' -e 'ExternalView="' -e 'AwacsView="' -e 'AwacsViewFilter="')

# Runs the commands given as strings in turns, `rounds` times after one to
# warm up; with `cold`, each run has the files `evict` names dropped from the
# page cache first. Prints each command's median and ratio to the first
# one's, and sets `ratio_of[NAME]` to that ratio's median.
declare -A ratio_of
race() {
  local label="$1" rounds="$2" cold="$3" evict="$4"; shift 4
  local names=() commands=() i round
  while [ $# -gt 0 ]; do names+=("$1"); commands+=("$2"); shift 2; done
  local times=() ratios=()
  echo
  echo "== $label, $rounds rounds"
  for round in $(seq 0 "$rounds"); do
    local took=()
    for i in "${!commands[@]}"; do
      # shellcheck disable=SC2086  # the file list is split into its words on purpose
      if [ "$cold" = cold ]; then "$bin/kesp-bench-read" --evict $evict >/dev/null; fi
      took[$i]=$(elapsed bash -c "${commands[$i]}")
    done
    [ "$round" -ge 1 ] || continue
    for i in "${!commands[@]}"; do
      times[$i]+="${took[$i]} "
      ratios[$i]+="$(awk -v a="${took[$i]}" -v b="${took[0]}" 'BEGIN { print a / b }') "
    done
  done
  printf '%-22s %10s %12s\n' command median "x ${names[0]}"
  for i in "${!names[@]}"; do
    local m r
    m=$(tr ' ' '\n' <<<"${times[$i]}" | grep . | median)
    r=$(tr ' ' '\n' <<<"${ratios[$i]}" | grep . | median)
    ratio_of[${names[$i]}]=$r
    printf '%-22s %8.1f ms %12.2f\n' "${names[$i]}" "$(awk -v m="$m" 'BEGIN { print m / 1e6 }')" "$r"
  done
}

# kesp-cli show over a set of tracks against rg and the read loop, on every
# processor and on two.
many() {
  local label="$1" dir="$2" goal8="$3" goal2="$4" cpus
  for cpus in all two; do
    local pin="" suffix="$(nproc) processors"
    if [ "$cpus" = two ]; then pin="taskset -c 0,1"; suffix="two processors"; fi
    race "$label, page-cached, $suffix" 7 warm "" \
      read-loop "cd $dir && $pin $bin/kesp-bench-read *.trk" \
      rg "cd $dir && $pin rg -c -i -F -a ${markers[*]@Q} *.trk" \
      kesp-cli-show "cd $dir && $pin $cli show *.trk"
    local show_rg
    show_rg=$(awk -v a="${ratio_of[kesp-cli-show]}" -v b="${ratio_of[rg]}" 'BEGIN { printf "%.2f", a / b }')
    if [ "$cpus" = all ]; then
      check "$label: show at most $goal8 x rg on $(nproc) processors ($show_rg)" "$show_rg <= $goal8"
    else
      check "$label: show at most $goal2 x rg on two processors ($show_rg)" "$show_rg <= $goal2"
    fi
  done
}

# The peak memory of show --json over every small track against that over
# the first 200: the document is written as it is made, so the memory it
# takes must not grow with the number of tracks.
# Each the median of 5 runs: how full the threads' window gets moves it.
json_memory() {
  local dir="$1" all=() few=() round m_all m_few
  for round in 1 2 3 4 5; do
    all+=("$(cd "$dir" && /usr/bin/time -f %M "$cli" show --json -- *.trk 2>&1 >/dev/null | tail -1)")
    few+=("$(cd "$dir" && ls | head -200 | xargs /usr/bin/time -f %M "$cli" show --json -- 2>&1 >/dev/null | tail -1)")
  done
  m_all=$(printf '%s\n' "${all[@]}" | median)
  m_few=$(printf '%s\n' "${few[@]}" | median)
  echo
  check "show --json at its peak: $m_all KiB over $(ls "$dir" | wc -l) tracks, $m_few KiB over 200 (at most twice)" \
    "$m_all <= 2 * $m_few"
}

regimes() {
  local tracks="$data/tracks"
  mkdir -p "$tracks"
  local small="$tracks/small-${MANY_TRACKS:-20000}" mid="$tracks/mid-${MID_TRACKS:-2000}"
  if [ ! -d "$small" ]; then
    mkdir -p "$small.new" && "$bin/kesp-bench-generate" --tracks "$small.new" "${MANY_TRACKS:-20000}" 4096 65536
    mv "$small.new" "$small"
  fi
  if [ ! -d "$mid" ]; then
    mkdir -p "$mid.new" && "$bin/kesp-bench-generate" --tracks "$mid.new" "${MID_TRACKS:-2000}" 65536 4194304
    mv "$mid.new" "$mid"
  fi
  local sizes=(65536 1048576 4194304 16777216 67108864) s
  for s in "${sizes[@]}"; do
    [ -f "$tracks/real-$s.trk" ] || "$bin/kesp-bench-generate" "$tracks/real-$s.trk" "$s" --realistic "$s"
  done
  cat "$small"/*.trk "$mid"/*.trk "$tracks"/real-*.trk >/dev/null

  many "$(ls "$small" | wc -l) tracks of 4-64 KiB" "$small" 0.8 1.2
  json_memory "$small"
  many "$(ls "$mid" | wc -l) tracks of 64 KiB-4 MiB" "$mid" 1 1.2

  # Realistic tracks of every size: the scan as it chooses parts, against
  # one part; scanned many times in one process so that a process's start
  # weighs nothing beside a small track's scans. Where the scan chooses one
  # part the two are the same, and the 5 % allowed is the machine's noise.
  for cpus in all two; do
    local pin="" suffix="$(nproc) processors"
    if [ "$cpus" = two ]; then pin="taskset -c 0,1"; suffix="two processors"; fi
    for s in "${sizes[@]}"; do
      local f="$tracks/real-$s.trk" repeat=$((1073741824 / s / 4))
      [ "$repeat" -ge 4 ] || repeat=4
      race "a realistic track of $(numfmt --to=iec "$s"), page-cached, $suffix, scanned $repeat times" 7 warm "" \
        one-part "$pin $bin/kesp-bench-scan $f --five --repeat $repeat --parts-from 1099511627776" \
        as-chosen "$pin $bin/kesp-bench-scan $f --five --repeat $repeat"
      check "$(numfmt --to=iec "$s"), $suffix: no slower than one part (${ratio_of[as-chosen]})" \
        "${ratio_of[as-chosen]} <= 1.05"
    done
  done

  # A load takes the digest of the whole track in its scan's pass: the
  # window's load (the scan, then the value bytes read) with it and without,
  # on the realistic tracks, whose last marker lies near their end.
  for s in "${sizes[@]}"; do
    local f="$tracks/real-$s.trk" repeat=$((1073741824 / s / 4))
    [ "$repeat" -ge 4 ] || repeat=4
    race "a realistic track of $(numfmt --to=iec "$s"), page-cached, the window's load with its digest, $repeat times" \
      7 warm "" \
      load "$bin/kesp-bench-scan $f --load --repeat $repeat" \
      with-digest "$bin/kesp-bench-scan $f --load --repeat $repeat --digest"
    check "$(numfmt --to=iec "$s"): the digest costs the load at most 10 % (${ratio_of[with-digest]})" \
      "${ratio_of[with-digest]} <= 1.10"
  done

  # Cold: the track dropped from the page cache before every run.
  local f="$tracks/real-67108864.trk"
  for cpus in all two; do
    local pin="" suffix="$(nproc) processors"
    if [ "$cpus" = two ]; then pin="taskset -c 0,1"; suffix="two processors"; fi
    race "a realistic track of 64 MiB, cold, $suffix" 7 cold "$f" \
      cat "$pin cat $f" \
      read-loop "$pin $bin/kesp-bench-read $f" \
      rg "$pin rg -c -i -F -a ${markers[*]@Q} $f" \
      one-part "$pin $bin/kesp-bench-scan $f --five --parts-from 1099511627776" \
      kesp-cli-show "$pin $cli show $f"
    check "64 MiB cold, $suffix: show within 1.1 x cat (${ratio_of[kesp-cli-show]})" "${ratio_of[kesp-cli-show]} <= 1.1"
  done
  race "$(ls "$mid" | wc -l) tracks of 64 KiB-4 MiB, cold, $(nproc) processors" 3 cold "$mid/*.trk" \
    read-loop "cd $mid && $bin/kesp-bench-read *.trk" \
    rg "cd $mid && rg -c -i -F -a ${markers[*]@Q} *.trk" \
    kesp-cli-show "cd $mid && $cli show *.trk"
}
