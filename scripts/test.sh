#!/usr/bin/env bash
# Builds KESP and runs its tests, in stages:
#   linux     the plain build's tests; run.sh's packages and its window
#   sanitize  the same under AddressSanitizer and UndefinedBehaviorSanitizer
#   windows   the x86_64 Windows build's tests under Wine on a virtual X server
#   i686      the i686 Windows build's tests under Debian's i386 Wine, its
#             Linux code run by QEMU's user mode from bookworm-backports
#   i386      the track library's tests built for Linux i386, under QEMU
#   packages  the .deb, the Windows zips and installers, built and checked,
#             unsigned and signed with a throwaway certificate; both signed
#             installers installed under Wine
#   fuzz      the fuzz targets for a bounded time
# Usage: test.sh [STAGE ...]; with none, every stage in this order.
# KESP_JOBS sets the build's and CTest's parallel jobs (default: every
# processor).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
all_stages=(linux sanitize windows i686 i386 packages fuzz)
stages=("$@")
[ ${#stages[@]} -ne 0 ] || stages=("${all_stages[@]}")
for stage in "${stages[@]}"; do
  [[ " ${all_stages[*]} " == *" $stage "* ]] || { echo "test.sh: unknown stage '$stage' (stages: ${all_stages[*]})" >&2; exit 2; }
done
jobs="${KESP_JOBS:-$(nproc)}"

# What each stage needs installed.
needs=()
for stage in "${stages[@]}"; do
  case "$stage" in
    # The linux stage also starts run.sh, which wants its own packages.
    linux) needs+=(test run) ;;
    sanitize|fuzz) needs+=(test) ;;
    windows) needs+=(windows) ;;
    i686) needs+=(windows win32) ;;
    i386) needs+=(i386) ;;
    packages) needs+=(test windows win32 package) ;;
  esac
done
"$root/scripts/install-deps.sh" "${needs[@]}"

# A test that hangs fails after this many seconds instead of holding the run;
# the slowest test, under QEMU, takes about a tenth of it.
test_timeout=300

# CTEST_ARGS: more arguments for ctest, for one suite.
run_suite() {
  local build="$1"; shift
  cmake -S "$root" -B "$build" -DKESP_WERROR=ON "$@" >/dev/null
  cmake --build "$build" -j"$jobs"
  # shellcheck disable=SC2086  # the arguments are split into words on purpose
  (cd "$build" && ctest --output-on-failure -j"$jobs" --timeout "$test_timeout" ${CTEST_ARGS:-})
}

wine=/usr/lib/wine
xvfb=
cleanup() {
  "$wine/wineserver" -k 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
# Windows need an X server: one of the run's own, on a free display, started
# once for every stage that needs it.
start_x_server() {
  [ -z "$xvfb" ] || return 0
  local display_file
  display_file="$(mktemp)"
  Xvfb -displayfd 7 -screen 0 1024x768x24 -nolisten tcp 7>"$display_file" >/dev/null 2>&1 </dev/null &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$display_file")"
  rm -f "$display_file"
}
start_wine_environment() {
  start_x_server
  # Wine maps Unix file names through the process's locale; with none set (a
  # minimal container or chroot) names beyond ASCII fail under Wine alone.
  # C.UTF-8 is part of every Debian libc.
  export LC_ALL=C.UTF-8 WINEDEBUG=-all
}
# Runs the tests of a Windows build under Wine, in a prefix of its own that
# the 64-bit loader WINE64 makes.
run_wine_suite() {
  local build="$1" wine64="$2"; shift 2
  start_wine_environment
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
  # ends at once, before its main, with no output; now and then one hangs.
  # So here a test that fails or times out runs once more, and fails the run
  # only if it fails again; the first failure stays in the log.
  CTEST_ARGS="--repeat until-pass:2" run_suite "$build" "$@"
  "$wine/wineserver" -k 2>/dev/null || true
  "$wine/wineserver" -w 2>/dev/null || true
  unset WINEPREFIX
}
windows_x86_64=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake")
# The i686 build's options, and the i386 Wine's loaders that run its tests.
windows_i686=()
i386_wine_loaders=
lay_out_i386_wine() {
  [ -z "$i386_wine_loaders" ] || return 0
  i386_wine_loaders="$(bash "$root/scripts/wine-i386.sh")"
  windows_i686=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-i686.cmake"
                -DKESP_WINE_I386_LOADER="$i386_wine_loaders/wine")
}

stage_linux() {
  echo "== plain build"
  run_suite "$root/build/test"
  echo "== run.sh: the packages it installs, and its window on the sample"
  bash "$root/scripts/check-run-deps.sh"
  start_x_server
  bash "$root/scripts/check-run-window.sh"
}
stage_sanitize() {
  echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" \
  LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    run_suite "$root/build/sanitize" -DKESP_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
}
stage_windows() {
  echo "== Windows x86_64, under Wine on a virtual X server"
  run_wine_suite "$root/build/test-win64" "$wine/wine64" "${windows_x86_64[@]}"
}
stage_i686() {
  echo "== Windows i686, under Debian's i386 Wine with its Linux code under qemu-i386-static"
  # The prefix, made by the 64-bit loader, serves both widths, so that Wine's
  # own programs run natively; the tests' programs run under QEMU.
  lay_out_i386_wine
  run_wine_suite "$root/build/test-win32" "$i386_wine_loaders/wine64" "${windows_i686[@]}"
}
stage_i386() {
  echo "== Linux i386: the track library and its tests, 32-bit kernels included, under qemu-i386-static"
  # Checks the 32-bit code's results, not its speed nor the Windows stack.
  run_suite "$root/build/test-i386" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/linux-i386.cmake" \
    -DKESP_BUILD_PROGRAMS=OFF
}
stage_packages() {
  echo "== packages: the .deb, the Windows zips and installers, built and checked, unsigned and signed; both signed installers under Wine"
  # The installer checks start the verb as Explorer does, with a helper of
  # the Windows test builds: built here when a run has not built it yet.
  lay_out_i386_wine
  local build
  for build in test-win64 test-win32; do
    if [ "$build" = test-win64 ]; then set -- "${windows_x86_64[@]}"; else set -- "${windows_i686[@]}"; fi
    cmake -S "$root" -B "$root/build/$build" -DKESP_WERROR=ON "$@" >/dev/null
    cmake --build "$root/build/$build" -j"$jobs" --target kesp_run_track_verb
  done
  start_wine_environment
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
  # Signed with a throwaway certificate of the run's own, its own authority,
  # given as a PKCS#12 file with a password; no time stamp, which would need
  # the network. The installers are checked signed: a player gets them so.
  local signing="$root/build/signing-test"
  rm -rf "$signing" && mkdir -p "$signing"
  cp "$root"/dist/kesp-*.zip "$signing/"
  openssl req -x509 -newkey rsa:3072 -nodes -days 2 -subj "/CN=KESP test signer" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
    -keyout "$signing/key.pem" -out "$signing/cert.pem" 2>/dev/null
  printf 'not a secret\n' > "$signing/password"
  openssl pkcs12 -export -in "$signing/cert.pem" -inkey "$signing/key.pem" -passout "file:$signing/password" \
    -out "$signing/kesp.p12"
  KESP_SIGN_PKCS12="$signing/kesp.p12" KESP_SIGN_PASSWORD_FILE="$signing/password" \
    bash "$root/scripts/package.sh" >/dev/null
  bash "$root/scripts/check-packages.sh" "$signing/cert.pem" "$signing/key.pem" "$signing"
  local version arch
  version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/build/package-linux/CMakeCache.txt")"
  # Each check takes a few minutes; one that hangs in Wine fails the run.
  for arch in x64 x86; do timeout 1500 bash "$root/scripts/check-installer.sh" "$version" "$arch"; done
  # dist/ is left as package.sh leaves it, unsigned: nothing signed with the
  # throwaway certificate is left to be taken for a release.
  bash "$root/scripts/package.sh" >/dev/null
}
stage_fuzz() {
  echo "== fuzz targets, 30 s each"
  KESP_FUZZ_BUILD="$root/build/fuzz-test" bash "$root/fuzz/run.sh" 30
}

for stage in "${stages[@]}"; do
  started=$SECONDS
  "stage_$stage"
  echo "== $stage: $((SECONDS - started)) s"
done
