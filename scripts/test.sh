#!/usr/bin/env bash
# Builds KESP and runs every test: once in a plain build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer, the Windows builds' tests
# under Wine (the 32-bit ones under Debian's i386 Wine, its Linux code run by
# QEMU's user mode from bookworm-backports), the packages (both installers
# installed under Wine), then the fuzz targets for a bounded time.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" test windows win32 package i386
jobs="$(nproc)"

# CTEST_ARGS: more arguments for ctest, for one suite.
run_suite() {
  local build="$1"; shift
  cmake -S "$root" -B "$build" -DKESP_WERROR=ON "$@" >/dev/null
  cmake --build "$build" -j"$jobs"
  # shellcheck disable=SC2086  # the arguments are split into words on purpose
  (cd "$build" && ctest --output-on-failure -j"$jobs" ${CTEST_ARGS:-})
}

echo "== plain build"
run_suite "$root/build/test"
echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" \
LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  run_suite "$root/build/sanitize" -DKESP_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
echo "== Windows x86_64, under Wine on a virtual X server"
# Wine's windows need an X server: one of the run's own, on a free display.
display_file="$(mktemp)"
Xvfb -displayfd 7 -screen 0 1024x768x24 -nolisten tcp 7>"$display_file" >/dev/null 2>&1 </dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$display_file")"
rm -f "$display_file"
wine=/usr/lib/wine
# Wine maps Unix file names through the process's locale; with none set (a
# minimal container or chroot) names beyond ASCII fail under Wine alone.
# C.UTF-8 is part of every Debian libc.
export LC_ALL=C.UTF-8 WINEDEBUG=-all
trap '"$wine/wineserver" -k 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true' EXIT
# Runs the tests of a Windows build under Wine, in a prefix of its own that
# the 64-bit loader WINE64 makes.
run_wine_suite() {
  local build="$1" wine64="$2"; shift 2
  export WINEPREFIX="$build/wineprefix"
  mkdir -p "$WINEPREFIX"
  # One wineserver for the whole suite, instead of one started for each
  # program; one left from an earlier run is stopped and waited for first.
  "$wine/wineserver" -k 2>/dev/null || true
  "$wine/wineserver" -w 2>/dev/null || true
  "$wine/wineserver" -p
  # Makes the prefix where missing and starts Wine's own background programs
  # now, away from the tests' output: started by a test, they would hold its
  # output open, and CTest would wait for it for ever.
  # No Mono or Gecko installer is offered: KESP needs neither.
  WINEDLLOVERRIDES="mscoree,mshtml=" "$wine64" wineboot >/dev/null 2>&1 </dev/null
  # Now and then, under load, Wine fails to start a test's program at all: it
  # ends at once, before its main, with no output. So here a test that fails
  # runs once more, and fails the run only if it fails again; the first
  # failure stays in the log.
  CTEST_ARGS="--repeat until-pass:2" run_suite "$build" "$@"
  "$wine/wineserver" -k 2>/dev/null || true
}
run_wine_suite "$root/build/test-win64" "$wine/wine64" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake"
echo "== Windows i686, under Debian's i386 Wine with its Linux code under qemu-i386-static"
# The prefix, made by the 64-bit loader, serves both widths, so that Wine's
# own programs run natively; the tests' programs run under QEMU.
wine_i386="$(bash "$root/scripts/wine-i386.sh")"
run_wine_suite "$root/build/test-win32" "$wine_i386/wine64" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-i686.cmake" -DKESP_WINE_I386_LOADER="$wine_i386/wine"
echo "== Linux i386: the track library and its tests, 32-bit kernels included, under qemu-i386-static"
# Checks the 32-bit code's results, not its speed nor the Windows stack.
run_suite "$root/build/test-i386" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/linux-i386.cmake" -DKESP_BUILD_PROGRAMS=OFF
echo "== packages: the .deb, the Windows zips and installers, built and checked; both installers under Wine"
bash "$root/scripts/package.sh" >/dev/null
bash "$root/scripts/check-packages.sh"
# The same commit gives the same .deb and zips: every program linked again
# later and everything packed again gives the same bytes. The installers
# differ by design (see data/windows/kesp.wxs).
cp "$root/dist/SHA256SUMS" "$root/build/SHA256SUMS.first"
rm -f "$root"/build/package-*/cli/kesp-cli "$root"/build/package-*/cli/kesp-cli.exe \
      "$root"/build/package-*/app/kesp "$root"/build/package-*/win32/kesp.exe
sleep 1
bash "$root/scripts/package.sh" >/dev/null
if diff <(grep -v '\.msi$' "$root/build/SHA256SUMS.first") <(grep -v '\.msi$' "$root/dist/SHA256SUMS"); then
  echo "ok    a second build of the same commit gives the same .deb and zips, byte for byte"
else
  echo "FAIL  a second build of the same commit gives other packages"; exit 1
fi
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/build/package-linux/CMakeCache.txt")"
for arch in x64 x86; do bash "$root/scripts/check-installer.sh" "$version" "$arch"; done
echo "== fuzz targets, 30 s each"
KESP_FUZZ_BUILD="$root/build/fuzz-test" bash "$root/fuzz/run.sh" 30
