#!/usr/bin/env bash
# Installs the Debian packages that a set of KESP tasks needs, where missing.
# Usage: install-deps.sh run|cli|test|bench|windows|package|i386 ...
set -euo pipefail

packages=()
for need in "$@"; do
  case "$need" in
    run)   packages+=(cmake make g++ qt6-base-dev fonts-dejavu-core) ;;
    cli)   packages+=(cmake make g++ libcli11-dev nlohmann-json3-dev) ;;
    test)  packages+=(cmake make g++ qt6-base-dev fonts-dejavu-core libgtest-dev libcli11-dev nlohmann-json3-dev
                      clang libclang-rt-14-dev strace) ;;
    package) packages+=(librsvg2-bin help2man icoutils dpkg-dev fakeroot file desktop-file-utils appstream
                        shared-mime-info libglib2.0-bin lintian zip unzip wixl msitools) ;;
    windows) packages+=(cmake make g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64
                        binutils-mingw-w64-i686 googletest libcli11-dev nlohmann-json3-dev wine64 xvfb librsvg2-bin
                        icoutils xdotool x11-apps netpbm) ;;
    i386)  packages+=(cmake make g++ gcc-multilib g++-multilib qemu-user-static googletest) ;;
    bench) packages+=(cmake make g++ libbenchmark-dev libcli11-dev nlohmann-json3-dev hyperfine ripgrep grep time) ;;
    *) echo "install-deps.sh: unknown task '$need'" >&2; exit 2 ;;
  esac
done

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}" >&2
"${sudo[@]}" apt-get update -qq >&2
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
