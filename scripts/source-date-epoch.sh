#!/usr/bin/env bash
# Prints the time every package's stamps carry: SOURCE_DATE_EPOCH when set,
# else the last commit's time, else (a tree without git) CMakeLists.txt's.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then echo "$SOURCE_DATE_EPOCH"; exit 0; fi
git -C "$root" log -1 --format=%ct 2>/dev/null || stat -c %Y "$root/CMakeLists.txt"
