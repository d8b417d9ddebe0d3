#!/usr/bin/env bash
# Builds every package into dist/: the Debian package of the Linux programs;
# for 64-bit and 32-bit Windows an installer (.msi) and a zip; and
# SHA256SUMS over them all. The same commit gives the same .deb and zips,
# byte for byte: every time stamp in them is the last commit's.
# Given a code-signing certificate (KESP_SIGN_PKCS12, or KESP_SIGN_CERT and
# KESP_SIGN_KEY: scripts/sign.sh lists them all), the Windows programs are
# signed before they are packed, and the installers once made; signed
# without a time stamp, the zips are still the same for the same key.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" run cli package windows
dist="$root/dist"
mkdir -p "$dist"
rm -f "$dist"/kesp* "$dist/SHA256SUMS"

# strip and the packers take their stamps from it.
SOURCE_DATE_EPOCH="$(bash "$root/scripts/source-date-epoch.sh")"
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C

if [ -n "${KESP_SIGN_PKCS12:-}${KESP_SIGN_CERT:-}${KESP_SIGN_KEY:-}" ]; then
  sign() { bash "$root/scripts/sign.sh" "$@"; }
  # A mistake in the settings is told now, not after the builds.
  sign
else
  sign() { :; }
  echo "No code-signing certificate given (KESP_SIGN_PKCS12 or KESP_SIGN_CERT): the Windows programs and installers are unsigned." >&2
fi

# Debian's hardening, as its own packages are built.
build="$root/build/package-linux"
echo "Building the Debian package in $build ..." >&2
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESP_BUILD_TESTS=OFF -DKESP_PACKAGING=ON -DKESP_WERROR=ON \
  -DCMAKE_CXX_FLAGS="-D_FORTIFY_SOURCE=2 -fstack-protector-strong" \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro,-z,now" >/dev/null
cmake --build "$build" -j"${KESP_JOBS:-$(nproc)}" >/dev/null
(cd "$build" && cpack -G DEB -B "$dist" >/dev/null)
rm -rf "$dist/_CPack_Packages"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"

# Stores the folder $2 (inside $1) as the zip $3: names in one order, one
# time and mode for every file, no owner or other extra fields.
reproducible_zip() {
  local parent="$1" folder="$2" zip="$3"
  find "$parent/$folder" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  find "$parent/$folder" -type f -exec chmod 0644 {} +
  (cd "$parent" && find "$folder" -type f | sort | zip -q -X -D "$zip" -@)
}

for arch in x86_64 i686; do
  build="$root/build/package-windows-$arch"
  if [ "$arch" = x86_64 ]; then bits=win64 msi_arch=x64; else bits=win32 msi_arch=x86; fi
  echo "Building the $arch Windows zip and installer in $build ..." >&2
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DKESP_BUILD_TESTS=OFF -DKESP_PACKAGING=ON -DKESP_WERROR=ON >/dev/null
  cmake --build "$build" -j"${KESP_JOBS:-$(nproc)}" >/dev/null
  stage="$build/stage"
  folder="kesp-$version-$bits"
  rm -rf "$stage"
  cmake --install "$build" --strip --prefix "$stage/$folder" >/dev/null
  sign "$stage/$folder/kesp.exe" "$stage/$folder/kesp-cli.exe"
  reproducible_zip "$stage" "$folder" "$dist/$folder.zip"
  # The installer is made from the zip's files and the icon.
  cp "$build/kesp.ico" "$stage/$folder/"
  bash "$root/scripts/make-msi.sh" "$stage/$folder" "$msi_arch" "$version" "$dist/kesp-$version-$msi_arch.msi"
  sign "$dist/kesp-$version-$msi_arch.msi"
done

(cd "$dist" && sha256sum kesp_*.deb kesp-*.zip kesp-*.msi > SHA256SUMS)
ls -1 "$dist"/*.deb "$dist"/*.zip "$dist"/*.msi "$dist/SHA256SUMS"
