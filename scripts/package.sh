#!/usr/bin/env bash
# Builds every package into dist/: the Debian package of the Linux programs
# and a zip of the Windows programs for 64-bit and for 32-bit Windows.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" run cli package windows
dist="$root/dist"
mkdir -p "$dist"

# Debian's hardening, as its own packages are built.
build="$root/build/package-linux"
echo "Building the Debian package in $build ..." >&2
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESP_BUILD_TESTS=OFF -DKESP_PACKAGING=ON \
  -DCMAKE_CXX_FLAGS="-D_FORTIFY_SOURCE=2 -fstack-protector-strong" \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro,-z,now" >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
(cd "$build" && cpack -G DEB -B "$dist" >/dev/null)

for arch in x86_64 i686; do
  build="$root/build/package-windows-$arch"
  echo "Building the $arch Windows zip in $build ..." >&2
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DKESP_BUILD_TESTS=OFF -DKESP_PACKAGING=ON >/dev/null
  cmake --build "$build" -j"$(nproc)" >/dev/null
  (cd "$build" && cpack -G ZIP -B "$dist" >/dev/null)
done
rm -rf "$dist/_CPack_Packages"
ls -1 "$dist"/*.deb "$dist"/*.zip
