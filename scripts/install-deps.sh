#!/usr/bin/env bash
# Installs the Debian packages that a set of KESP tasks needs, where missing.
# The 32-bit Windows task adds the i386 architecture to dpkg and Debian's
# bookworm-backports suite to apt's sources, on the mirror the machine
# already uses for bookworm, for QEMU's user mode: bookworm's own 7.2 hangs
# making a Wine prefix.
# Usage: install-deps.sh [--list] run|cli|test|bench|windows|win32|package|i386 ...
# --list prints the tasks' packages, one a line, and installs nothing.
set -euo pipefail

list=false
if [ "${1:-}" = --list ]; then list=true; shift; fi
packages=()
backports=()
for need in "$@"; do
  case "$need" in
    # The window's build configures the whole tree, kesp-cli's libraries
    # included, and finds the same on every machine: Qt's configure also
    # looks for pkg-config, EGL and GLU (scripts/check-run-deps.sh checks it),
    # and rsvg-convert draws the window's icon.
    run)   packages+=(cmake make g++ qt6-base-dev fonts-dejavu-core libcli11-dev nlohmann-json3-dev libxxhash-dev
                      pkgconf libegl-dev libglu1-mesa-dev librsvg2-bin) ;;
    cli)   packages+=(cmake make g++ libcli11-dev nlohmann-json3-dev libxxhash-dev) ;;
    test)  packages+=(cmake make g++ qt6-base-dev fonts-dejavu-core libgtest-dev libcli11-dev nlohmann-json3-dev
                      libxxhash-dev clang libclang-rt-14-dev strace xvfb xdotool x11-utils python3 librsvg2-bin) ;;
    package) packages+=(librsvg2-bin help2man icoutils dpkg-dev fakeroot file desktop-file-utils appstream
                        shared-mime-info libglib2.0-bin lintian zip unzip wixl msitools osslsigncode openssl) ;;
    windows) packages+=(cmake make g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64
                        binutils-mingw-w64-i686 googletest libcli11-dev nlohmann-json3-dev libxxhash-dev wine64 xvfb
                        librsvg2-bin icoutils xdotool x11-apps netpbm) ;;
    i386)  packages+=(cmake make g++ gcc-multilib g++-multilib qemu-user-static googletest libxxhash-dev) ;;
    win32) packages+=(wine64 wine32:i386 xvfb); backports+=(qemu-user-static) ;;
    bench) packages+=(cmake make g++ libbenchmark-dev libcli11-dev nlohmann-json3-dev libxxhash-dev hyperfine ripgrep grep
                      time) ;;
    *) echo "install-deps.sh: unknown task '$need'" >&2; exit 2 ;;
  esac
done

if $list; then
  printf '%s\n' "${packages[@]}" "${backports[@]}" | sort -u
  exit 0
fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
missing=()
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
done
# A package from bookworm-backports counts only in that suite's version.
missing_backports=()
for package in "${backports[@]}"; do
  [[ "$(dpkg-query -W -f='${Version}' "$package" 2>/dev/null)" == *~bpo12* ]] || missing_backports+=("$package")
done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_backports[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
apt_install() { DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "$@" >&2; }
if [[ " ${missing[*]} " == *:i386\ * ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "Adding the i386 architecture to dpkg" >&2
  "${sudo[@]}" dpkg --add-architecture i386
fi
# Each suite apt has a source for, and its mirror.
suites="$(apt-get indextargets --no-release-info --format '$(RELEASE) $(SITE)' | sort -u)"
if [ ${#missing_backports[@]} -ne 0 ] && ! grep -q '^bookworm-backports ' <<< "$suites"; then
  mirror="$(awk '$1 == "bookworm" { print $2 }' <<< "$suites" | head -n1)"
  [ -n "$mirror" ] || { echo "install-deps.sh: apt has no source for bookworm" >&2; exit 1; }
  echo "Adding bookworm-backports on $mirror to apt's sources" >&2
  printf 'Types: deb\nURIs: %s\nSuites: bookworm-backports\nComponents: main\nSigned-By: %s\n' \
    "$mirror" /usr/share/keyrings/debian-archive-keyring.gpg |
    "${sudo[@]}" tee /etc/apt/sources.list.d/bookworm-backports.sources >/dev/null
fi
echo "Installing: ${missing[*]} ${missing_backports[*]}" >&2
"${sudo[@]}" apt-get update -qq >&2
[ ${#missing[@]} -eq 0 ] || apt_install "${missing[@]}"
[ ${#missing_backports[@]} -eq 0 ] || apt_install -t bookworm-backports "${missing_backports[@]}"
