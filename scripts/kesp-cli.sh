#!/usr/bin/env bash
# Builds kesp-cli where needed (it needs no Qt) and runs it with the
# arguments given.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" cli
build="$root/build/cli"
if [ ! -x "$build/cli/kesp-cli" ] || [ -n "$(find "$root/track" "$root/cli" -newer "$build/cli/kesp-cli" -print -quit)" ]; then
  echo "kesp-cli: building the program (the first time takes about 20 seconds)..." >&2
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESP_BUILD_APP=OFF -DKESP_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target kesp-cli -j"$(nproc)" >/dev/null
fi
exec "$build/cli/kesp-cli" "$@"
