#!/usr/bin/env bash
# Installs one of the installers from dist/ under Wine, as a player would,
# in a Wine prefix of its own: over an older KESP, then checks the files, the
# Start menu shortcut, the registry values, the track verb and "Open with"
# on a track named with spaces and letters beyond ASCII, and one entry in
# Programs and Features; then uninstalls and checks that nothing of KESP is
# left. The 32-bit one is installed, used and removed by 32-bit programs,
# under Debian's i386 Wine with its Linux code under QEMU's user mode
# (scripts/wine-i386.sh), in a prefix for both widths as on 64-bit Windows.
# Needs DISPLAY (the window opens) and the test build's kesp_run_track_verb.exe.
# Usage: check-installer.sh VERSION x64|x86
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
version="$1" arch="$2"
dist="$root/dist"
wine=/usr/lib/wine
# The loader of the check's programs, the one that makes the prefix, and
# the builds of that width.
case "$arch" in
  x64) wine_loader="$wine/wine64" prefix_loader="$wine/wine64" bits=win64 build_arch=x86_64 tests=test-win64 ;;
  x86) wine_i386="$(bash "$root/scripts/wine-i386.sh")"
       wine_loader="$wine_i386/wine" prefix_loader="$wine_i386/wine64" bits=win32 build_arch=i686 tests=test-win32 ;;
  *) echo "check-installer.sh: unknown architecture '$arch'" >&2; exit 2 ;;
esac
verb_runner="$root/build/$tests/win32/kesp_run_track_verb.exe"
work="$root/build/installer-test/$arch"
rm -rf "$work" && mkdir -p "$work"
# Wine's menu builder would turn the shortcut into a desktop entry of this
# machine's user; Windows has no such thing.
export LC_ALL=C.UTF-8 WINEDEBUG=-all WINEPREFIX="$work/wineprefix" WINEDLLOVERRIDES="winemenubuilder.exe=d"
source "$root/scripts/check.sh"
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
# Wine's own programs end their lines with CR LF.
reg_query() { "$wine_loader" reg query "$@" 2>/dev/null | tr -d '\r'; }

# One wineserver for the whole check; no Mono or Gecko installer is offered.
mkdir -p "$WINEPREFIX"
"$wine/wineserver" -p
trap '"$wine/wineserver" -k 2>/dev/null || true' EXIT
WINEDLLOVERRIDES="$WINEDLLOVERRIDES;mscoree,mshtml=" "$prefix_loader" wineboot >/dev/null 2>&1 </dev/null
user_dir="$WINEPREFIX/drive_c/users/$(id -un)"
installed="$user_dir/AppData/Local/Programs/KESP"
installed_windows='C:\users\'"$(id -un)"'\AppData\Local\Programs\KESP'
shortcut="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/KESP.lnk"
msi="$dist/kesp-$version-$arch.msi"
classes='HKCU\Software\Classes'

# The entries in Programs and Features, as "DisplayName DisplayVersion
# Publisher". Wine keeps them under HKLM even for a per-user package;
# Windows keeps a per-user one apart; both places are read.
uninstall_entries() {
  local hive
  for hive in HKCU HKLM; do
    reg_query "$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s |
      awk '/^HKEY/ { if (name == "KESP") print name, version, publisher; name = version = publisher = "" }
           $1 == "DisplayName" { name = $3 } $1 == "DisplayVersion" { version = $3 }
           $1 == "Publisher" { publisher = substr($0, index($0, "REG_SZ") + 10) }
           END { if (name == "KESP") print name, version, publisher }'
  done
}
one_entry() {
  local entries
  entries="$(uninstall_entries)"
  [ "$entries" = "$1" ] || { echo "entries: ${entries:-none}"; return 1; }
}
msiexec() { "$wine_loader" msiexec "$@" </dev/null; }

# An older KESP first: the same programs in a package of a lower version.
old_msi="$work/kesp-1.0.0.0-$arch.msi"
(cd "$root/build/package-windows-$build_arch/stage/kesp-$version-$bits" &&
  wixl -a "$arch" -D Version=1.0.0.0 -o "$old_msi" "$root/data/windows/kesp.wxs")
check "the older package installs silently" msiexec /i "$(windows_path "$old_msi")" /qn
check "Programs and Features lists the older KESP" one_entry "KESP 1.0.0.0 The KESP developers"
check "kesp-$version-$arch.msi installs silently over it" msiexec /i "$(windows_path "$msi")" /qn
check "one KESP remains in Programs and Features, the new one" one_entry "KESP $version The KESP developers"

unpacked="$work/zip"
unzip -q "$dist/kesp-$version-$bits.zip" -d "$unpacked"
for file in kesp.exe kesp-cli.exe README.txt LICENSE.txt; do
  check "%LOCALAPPDATA%\\Programs\\KESP holds the zip's $file" \
    cmp "$installed/$file" "$unpacked/kesp-$version-$bits/$file"
done
check "the Start menu has the shortcut KESP" test -s "$shortcut"
shortcut_target() {
  local target
  target="$(strings -a "$shortcut")"
  grep -qixF "$installed_windows\kesp.exe" <<< "$target" || { echo "$target"; return 1; }
}
check "the shortcut starts the installed kesp.exe" shortcut_target

command="\"$installed_windows\\kesp.exe\" \"%1\""
value_is() {  # value_is KEY NAME|/ve VALUE
  local key="$1" name="$2" expected="$3" line
  if [ "$name" = /ve ]; then line="$(reg_query "$key" /ve | grep 'REG_')"; else line="$(reg_query "$key" /v "$name" | grep 'REG_')"; fi
  [ "${line#*REG_SZ    }" = "$expected" ] || { echo "$key $name: ${line:-missing}"; return 1; }
}
check "the track verb reads \"Edit replay options with KESP\"" \
  value_is "$classes\\SystemFileAssociations\\.trk\\shell\\KESP.Edit" /ve "Edit replay options with KESP"
check "the track verb runs the installed kesp.exe on the quoted track" \
  value_is "$classes\\SystemFileAssociations\\.trk\\shell\\KESP.Edit\\command" /ve "$command"
check "\"Open with\" lists KESP for .trk files" value_is "$classes\\.trk\\OpenWithProgids" KESP.Track ""
check "KESP's track type opens with the installed kesp.exe" \
  value_is "$classes\\KESP.Track\\shell\\open\\command" /ve "$command"
check "KESP's program key opens tracks with the installed kesp.exe" \
  value_is "$classes\\Applications\\kesp.exe\\shell\\open\\command" /ve "$command"
no_default_program() {
  local line
  line="$(reg_query "$classes\\.trk" /ve | grep 'REG_')"
  [ "${line#*REG_SZ    }" = "(value not set)" ] || { echo "$line"; return 1; }
}
check "KESP does not make itself the default program of tracks" no_default_program

# A track named as players name them: spaces and letters beyond ASCII.
tracks="$work/My tracks"
mkdir -p "$tracks"
track="$tracks/Überflug über Ærø – 2 ships.trk"
cp "$root/samples/sample.trk" "$track"
opens_track() {  # opens_track VERB_KEY: the window shows the track's name
  local output
  output="$("$wine_loader" "$(windows_path "$verb_runner")" "$1" "$(windows_path "$track")" </dev/null | tr -d '\r')" ||
    { echo "$output"; return 1; }
  echo "$output"
  grep -qF "Überflug über Ærø – 2 ships.trk" <<< "$output"
}
check "the track verb opens a track named with spaces and letters beyond ASCII" \
  opens_track 'SystemFileAssociations\.trk\shell\KESP.Edit'
check "\"Open with\" KESP opens the same track" opens_track 'Applications\kesp.exe\shell\open'
check "opening the track left it as it was" cmp "$track" "$root/samples/sample.trk"

check "KESP uninstalls silently" msiexec /x "$(windows_path "$msi")" /qn
check "no file of KESP is left" test ! -e "$installed"
check "no shortcut is left" test ! -e "$shortcut"
no_kesp_in_registry() {
  local hive found=0
  for hive in HKCU HKLM; do
    # The 64-bit view, which holds the 32-bit one's keys too, under Wow6432Node.
    "$prefix_loader" reg export "$hive" "$work/$hive.reg" /y >/dev/null 2>&1 </dev/null
    # reg export writes UTF-16.
    if iconv -f UTF-16 -t UTF-8 "$work/$hive.reg" | grep -i -e kesp -e '\\\.trk\\'; then found=1; fi
  done
  [ "$found" -eq 0 ]
}
check "no registry key or value of KESP is left" no_kesp_in_registry
check "Programs and Features lists no KESP" one_entry ""

# The 32-bit installer: built for x86, with the same files and values as the
# 64-bit one.
x64_msi="$dist/kesp-$version-x64.msi" x86_msi="$dist/kesp-$version-x86.msi"
x86_inspected() {
  # Read whole before grep sees them: grep -q stops early, and pipefail
  # would count msiinfo's broken pipe.
  local summary properties files
  summary="$(msiinfo suminfo "$x86_msi")"
  properties="$(msiinfo export "$x86_msi" Property | tr -d '\r')"
  files="$(msiinfo export "$x86_msi" File | cut -f 3 | tr -d '\r' | grep -E '\.(exe|txt)$' | LC_ALL=C sort | tr '\n' ' ')"
  grep -qx 'Template: Intel;1033' <<< "$summary" || { echo "not an x86 package"; return 1; }
  grep -qxP "ProductVersion\t$version" <<< "$properties" || { echo "no version $version"; return 1; }
  [ "$files" = "LICENSE.txt README.txt kesp-cli.exe kesp.exe " ] || { echo "files: $files"; return 1; }
  diff <(msiinfo export "$x64_msi" Registry | cut -f 2-5 | sort) <(msiinfo export "$x86_msi" Registry | cut -f 2-5 | sort)
}
[ "$arch" = x64 ] ||
  check "kesp-$version-x86.msi is an x86 package with the same files and registry values" x86_inspected

checks_done "installer $arch"
