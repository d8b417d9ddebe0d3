#!/usr/bin/env bash
# Builds KESP where needed and starts its window on the track given, or on a
# fresh copy of the bundled sample track.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" run

build="$root/build/release"
program="$build/app/kesp"
if [ ! -x "$program" ] || [ -n "$(find "$root/track" "$root/app" "$root/CMakeLists.txt" -newer "$program" -print -quit)" ]; then
  echo "kesp: building the program (the first time takes about 20 seconds)..." >&2
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESP_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target kesp -j"$(nproc)" >/dev/null

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "kesp: there is no display to open the window on." >&2
  echo "Run it under a virtual X server, for example: xvfb-run -a bash scripts/run.sh ${1:-}" >&2
  echo "(xvfb-run comes with Debian's package xvfb.)" >&2
  exit 1
fi

if [ $# -ge 1 ]; then
  track="$1"
else
  # The bundled sample stays as it is; the window edits a copy.
  copy="$(mktemp -d "${TMPDIR:-/tmp}/kesp-sample.XXXXXX")"
  cp "$root/samples/sample.trk" "$copy/sample.trk"
  track="$copy/sample.trk"
  echo "Opening a fresh copy of the sample track: $track"
fi
exec "$program" "$track"
