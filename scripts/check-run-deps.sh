#!/usr/bin/env bash
# Checks that the packages run.sh installs (install-deps.sh run) hold all
# that its configure finds: every tool, package directory, header folder and
# library CMake records in its cache is owned by one of those packages or by
# a package they depend on. A path no package owns is reported too: run.sh
# on a fresh machine could not have installed it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

KESP_RUN_CONFIGURE_ONLY="$work/build" bash "$root/scripts/run.sh"

mapfile -t wanted < <(bash "$root/scripts/install-deps.sh" --list run)
# Every package the run task's packages bring, by their dependencies.
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces --no-enhances \
    "${wanted[@]}" | grep -v '^ ' | sed 's/:.*//' | sort -u >"$work/brought"

# The packages that own a path, one a line; none when no package owns it.
# Tried as found and with its links resolved (/usr/bin/c++ is a link of the
# alternatives system's).
owners() {
  local path candidate
  for candidate in "$1" "$(realpath -m "$1")"; do
    path="$(dpkg-query -S "$candidate" 2>/dev/null | grep -v '^diversion ' | sed -n "s|: $candidate\$||p")" || true
    if [ -n "$path" ]; then
      tr ',' '\n' <<<"$path" | sed 's/^ *//; s/:.*//'
      return
    fi
  done
}

failures=0
checked=0
while IFS= read -r entry; do
  name="${entry%%:*}"
  path="${entry#*=}"
  # Where the build would install is chosen, not found.
  [[ "$name" == CMAKE_INSTALL_* ]] && continue
  [[ "$path" == /* && -e "$path" ]] || continue
  [[ "$path" == "$root"/* || "$path" == "$work"/* ]] && continue
  checked=$((checked + 1))
  mapfile -t owning < <(owners "$path")
  if [ ${#owning[@]} -eq 0 ]; then
    echo "FAIL  $name=$path: no package owns it"
    failures=$((failures + 1))
  elif ! printf '%s\n' "${owning[@]}" | grep -qxFf "$work/brought"; then
    echo "FAIL  $name=$path: from ${owning[*]}, which install-deps.sh run does not bring"
    failures=$((failures + 1))
  fi
done < <(grep -E '^[A-Za-z0-9_.+-]+:(PATH|FILEPATH)=' "$work/build/CMakeCache.txt")

[ "$checked" -gt 0 ] || { echo "FAIL  run.sh's configure found no paths to check"; exit 1; }
[ "$failures" -eq 0 ] || exit 1
echo "ok    the $checked paths run.sh's configure finds come with the packages install-deps.sh run installs"
