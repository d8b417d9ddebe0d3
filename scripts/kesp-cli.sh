#!/usr/bin/env bash
# Builds kesp-cli where needed (it needs no Qt) and runs it with the
# arguments given.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" cli
build="$root/build/cli"
if [ ! -x "$build/cli/kesp-cli" ]; then
  echo "kesp-cli: building the program (the first time takes about 20 seconds)..." >&2
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESP_BUILD_APP=OFF -DKESP_BUILD_TESTS=OFF >/dev/null
fi
# The build knows every file it depends on, build files included, and does
# nothing when none changed; its output is shown only when it fails.
if ! log="$(cmake --build "$build" --target kesp-cli -j"$(nproc)" 2>&1)"; then
  printf '%s\n' "$log" >&2
  exit 1
fi
exec "$build/cli/kesp-cli" "$@"
