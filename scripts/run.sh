#!/usr/bin/env bash
# Builds KESP where needed and starts its window on the tracks given, all of
# them in one window (as "kesp A.trk B.trk" does), or on a fresh copy of the
# bundled sample track. KESP_JOBS sets the build's parallel jobs
# (default: every processor).
# Usage: run.sh [TRACK.trk ...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" run

configure() { cmake -S "$root" -B "$1" -DCMAKE_BUILD_TYPE=Release -DKESP_BUILD_TESTS=OFF >/dev/null; }
# KESP_RUN_CONFIGURE_ONLY=DIR configures this build in DIR and stops there:
# the test command checks what it finds against the run task's packages.
if [ -n "${KESP_RUN_CONFIGURE_ONLY:-}" ]; then
  configure "$KESP_RUN_CONFIGURE_ONLY"
  exit 0
fi

build="$root/build/release"
program="$build/app/kesp"
if [ ! -x "$program" ]; then
  echo "kesp: building the program; a first build takes a few minutes, later ones seconds." >&2
fi
configure "$build"
# The build's progress on one line of the terminal; its errors as they come.
cmake --build "$build" --target kesp -j"${KESP_JOBS:-$(nproc)}" 2>&1 |
  while IFS= read -r line; do
    if [[ "$line" =~ ^\[\ *([0-9]+)%\] ]]; then
      if [ -t 2 ]; then printf '\rkesp: building, %s%% done' "${BASH_REMATCH[1]}" >&2; fi
    elif [[ "$line" == *error* || "$line" == *Error* ]]; then
      printf '%s\n' "$line" >&2
    fi
  done
if [ -t 2 ]; then printf '\r\033[K' >&2; fi
[ -x "$program" ] || { echo "kesp: the build failed." >&2; exit 1; }

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "kesp: there is no display to open the window on." >&2
  echo "Run it under a virtual X server, for example: xvfb-run -a bash scripts/run.sh $*" >&2
  echo "(xvfb-run comes with Debian's package xvfb.)" >&2
  exit 1
fi

if [ $# -ge 1 ]; then
  exec "$program" "$@"
fi
# The bundled sample stays as it is; the window edits a copy, removed when
# the window closes.
copy="$(mktemp -d "${TMPDIR:-/tmp}/kesp-sample.XXXXXX")"
trap 'rm -rf "$copy"' EXIT
cp "$root/samples/sample.trk" "$copy/sample.trk"
echo "Opening a fresh copy of the sample track (removed when the window closes): $copy/sample.trk"
"$program" "$copy/sample.trk"
