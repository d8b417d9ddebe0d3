#!/usr/bin/env bash
# Builds the Windows programs on Debian with MinGW-w64, statically linked,
# for 64-bit (x86_64) and 32-bit (i686) Windows, out of the source tree.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" windows
for arch in x86_64 i686; do
  build="$root/build/windows-$arch"
  echo "Building for $arch Windows in $build ..." >&2
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DKESP_BUILD_TESTS=OFF -DKESP_WERROR=ON >/dev/null
  cmake --build "$build" -j"${KESP_JOBS:-$(nproc)}" >/dev/null
  echo "  $build/win32/kesp.exe"
  echo "  $build/cli/kesp-cli.exe"
done
