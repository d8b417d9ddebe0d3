#!/usr/bin/env bash
# Installs one of the installers from dist/ under Wine, as a player would,
# in a Wine prefix of its own: over an older KESP, then checks the files, the
# Start menu and Send to shortcuts, the registry values, the PATH entry, the
# track verb and "Open with" on a track named with spaces and letters beyond
# ASCII, the verb on three tracks at once, and one entry in Programs and
# Features; then uninstalls and checks that nothing
# of KESP is left. The 64-bit pass also installs over it another build of
# the same version, one with a higher fourth field and the 32-bit package,
# each leaving one KESP, and last installs double-clicked, through the
# dialogs, keeping their pictures. The 32-bit one is installed, used and
# removed by 32-bit programs, under Debian's i386 Wine with its Linux code
# under QEMU's user mode (scripts/wine-i386.sh), in a prefix for both widths
# as on 64-bit Windows.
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
send_to="$user_dir/AppData/Roaming/Microsoft/Windows/SendTo/KESP.lnk"
msi="$dist/kesp-$version-$arch.msi"
classes='HKCU\Software\Classes'

# The entries in Programs and Features, as "DisplayName DisplayVersion
# Publisher". Wine keeps them under HKLM even for a per-user package, and a
# 32-bit package's in the 32-bit view (Wow6432Node); Windows keeps a per-user
# one apart; every place is read.
# Each entry once, by its product code: a 32-bit reg sees HKLM\Software as
# the Wow6432Node view, so the same key may be read twice.
uninstall_entries() {
  local key
  for key in HKCU\\Software HKLM\\Software HKLM\\Software\\Wow6432Node; do
    reg_query "$key\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s |
      awk '/^HKEY/ { if (name == "KESP") print code "\t" name, version, publisher
                     name = version = publisher = ""; code = $0; sub(/.*\\/, "", code) }
           $1 == "DisplayName" { name = $3 } $1 == "DisplayVersion" { version = $3 }
           $1 == "Publisher" { publisher = substr($0, index($0, "REG_SZ") + 10) }
           END { if (name == "KESP") print code "\t" name, version, publisher }'
  done | sort -u | cut -f 2-
}
one_entry() {
  local entries
  entries="$(uninstall_entries)"
  [ "$entries" = "$1" ] || { echo "entries: ${entries:-none}"; return 1; }
}
# A dialog shown where none should be would wait for ever.
msiexec() { timeout 300 "$wine_loader" msiexec "$@" </dev/null; }
stage="$root/build/package-windows-$build_arch/stage/kesp-$version-$bits"

# The player's own PATH entry, which KESP's comes after and leaves.
"$wine_loader" reg add 'HKCU\Environment' /v PATH /t REG_SZ /d 'C:\Tools' /f >/dev/null 2>&1 </dev/null
# An older KESP first: the same programs in a package of a lower version.
old_msi="$work/kesp-1.0.0.0-$arch.msi"
bash "$root/scripts/make-msi.sh" "$stage" "$arch" 1.0.0.0 "$old_msi"
check "the older package installs silently" msiexec /i "$(windows_path "$old_msi")" /qn
check "Programs and Features lists the older KESP" one_entry "KESP 1.0.0.0 The KESP developers"
# A new Command Prompt finds kesp-cli on the PATH. Wine's cmd stops its
# search at an empty PATH item, which Wine's own uninstall leaves where it
# took an entry away (Windows leaves none): so this is checked on the first
# install, whose PATH has none.
runs_from_the_path() {
  local output
  output="$(cd "$work" && "$wine_loader" cmd /c 'kesp-cli --version' </dev/null 2>&1 | tr -d '\r')"
  [ "$output" = "kesp-cli $version" ] || { echo "${output:-no output}"; return 1; }
}
check "a new Command Prompt runs kesp-cli from the PATH" runs_from_the_path
check "kesp-$version-$arch.msi installs silently over it" msiexec /i "$(windows_path "$msi")" /qn
check "one KESP remains in Programs and Features, the new one" one_entry "KESP $version The KESP developers"

unpacked="$work/zip"
unzip -q "$dist/kesp-$version-win64.zip" -d "$unpacked"
unzip -q "$dist/kesp-$version-win32.zip" -d "$unpacked"

# ---- One KESP per user: another build of the same version (a new product
# code), a higher fourth field, which Windows Installer does not compare, and
# the other platform's package each replace what is installed, and the
# 64-bit package replaces the 32-bit one again.
# The user's PATH, an entry a line. Wine leaves an empty entry where it took
# KESP's away; Windows takes its separator too. Empty entries are dropped.
user_path() {
  reg_query 'HKCU\Environment' /v PATH | sed -n 's/^ *PATH *REG_[A-Z_]* *//p' | tr ';' '\n' | grep -v '^$' || true
}
path_is() {  # path_is ENTRY...
  local entries
  entries="$(user_path)"
  [ "$entries" = "$(printf '%s\n' "$@")" ] || { echo "PATH: $entries"; return 1; }
}
one_set_of_files() {  # one_set_of_files ZIP_FOLDER: the zip's files, once, and nothing beside them
  local folder="$unpacked/$1" listed file
  listed="$(cd "$user_dir/AppData/Local/Programs" && find . | LC_ALL=C sort | tr '\n' ' ')"
  [ "$listed" = ". ./KESP ./KESP/LICENSE.txt ./KESP/README.txt ./KESP/kesp-cli.exe ./KESP/kesp.exe " ] ||
    { echo "installed: $listed"; return 1; }
  for file in kesp.exe kesp-cli.exe README.txt LICENSE.txt; do
    cmp "$installed/$file" "$folder/$file" || return 1
  done
  ! find "$WINEPREFIX/drive_c" -path "$installed" -prune -o -iname 'kesp*.exe' -print | grep . || return 1
}
one_kesp() {  # one_kesp VERSION ZIP_FOLDER
  one_entry "KESP $1 The KESP developers" && one_set_of_files "$2" && path_is 'C:\Tools' "$installed_windows\\" &&
    { test -s "$send_to" || { echo "no Send to shortcut"; return 1; }; }
}
check "one KESP $version, its files, its Send to shortcut, and its folder once on the PATH after the player's" \
  one_kesp "$version" "kesp-$version-$bits"
if [ "$arch" = x64 ]; then
stage_x64="$stage"
rebuilt_msi="$work/kesp-$version-x64-rebuilt.msi"
bash "$root/scripts/make-msi.sh" "$stage_x64" x64 "$version" "$rebuilt_msi"
check "another build of $version installs silently over it" msiexec /i "$(windows_path "$rebuilt_msi")" /qn
check "one KESP $version remains, with one set of files and one PATH entry" one_kesp "$version" "kesp-$version-win64"
IFS=. read -r major minor patch tweak <<< "$version"
tweaked="$major.$minor.$patch.$((tweak + 1))"
tweaked_msi="$work/kesp-$tweaked-x64.msi"
bash "$root/scripts/make-msi.sh" "$stage_x64" x64 "$tweaked" "$tweaked_msi"
check "kesp-$tweaked-x64.msi installs silently over it" msiexec /i "$(windows_path "$tweaked_msi")" /qn
check "one KESP remains, $tweaked" one_kesp "$tweaked" "kesp-$version-win64"
x86_msi="$dist/kesp-$version-x86.msi"
check "kesp-$version-x86.msi installs silently over it" msiexec /i "$(windows_path "$x86_msi")" /qn
check "one KESP $version remains, with the 32-bit programs" one_kesp "$version" "kesp-$version-win32"
check "kesp-$version-x64.msi installs silently over the 32-bit KESP" msiexec /i "$(windows_path "$msi")" /qn
check "one KESP $version remains, with the 64-bit programs" one_kesp "$version" "kesp-$version-win64"
refused() { ! "$@"; }
check "the older package refuses to replace it" refused msiexec /i "$(windows_path "$old_msi")" /qn
check "and leaves it as it was" one_kesp "$version" "kesp-$version-win64"
fi
# ---- end of one KESP per user
for file in kesp.exe kesp-cli.exe README.txt LICENSE.txt; do
  check "%LOCALAPPDATA%\\Programs\\KESP holds the zip's $file" \
    cmp "$installed/$file" "$unpacked/kesp-$version-$bits/$file"
done
check "the Start menu has the shortcut KESP" test -s "$shortcut"
shortcut_target() {  # shortcut_target LNK
  local target
  target="$(strings -a "$1")"
  grep -qixF "$installed_windows\kesp.exe" <<< "$target" || { echo "$target"; return 1; }
}
check "the shortcut starts the installed kesp.exe" shortcut_target "$shortcut"
check "Send to has the shortcut KESP, which starts the installed kesp.exe" shortcut_target "$send_to"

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
# Several selected tracks: Explorer offers a "Player" verb for up to 100.
for verb in 'SystemFileAssociations\.trk\shell\KESP.Edit' 'KESP.Track\shell\open' 'Applications\kesp.exe\shell\open'; do
  check "the verb $verb takes several tracks" value_is "$classes\\$verb" MultiSelectModel Player
done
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
opens_tracks() {  # opens_tracks VERB_KEY STATUS TRACK...: one window, whose status line reads STATUS
  local verb="$1" status="$2" output
  shift 2
  output="$("$wine_loader" "$(windows_path "$verb_runner")" "$verb" "$@" </dev/null | tr -d '\r')" ||
    { echo "$output"; return 1; }
  echo "$output"
  grep -qxF "$status" <<< "$output"
}
check "the track verb opens a track named with spaces and letters beyond ASCII" \
  opens_tracks 'SystemFileAssociations\.trk\shell\KESP.Edit' "Überflug über Ærø – 2 ships.trk" "$(windows_path "$track")"
check "\"Open with\" KESP opens the same track" \
  opens_tracks 'Applications\kesp.exe\shell\open' "Überflug über Ærø – 2 ships.trk" "$(windows_path "$track")"
# Explorer starts the verb's command once for each selected track, one
# right after the other: they reach one window.
for name in "Zweiter Flug" "Dritter Flug"; do cp "$root/samples/sample.trk" "$tracks/$name.trk"; done
three_tracks="$work/three-tracks.txt"
verb_on_three_tracks() {
  local status=0
  "$wine_loader" "$(windows_path "$verb_runner")" 'SystemFileAssociations\.trk\shell\KESP.Edit' "$(windows_path "$track")" \
    "$(windows_path "$tracks/Zweiter Flug.trk")" "$(windows_path "$tracks/Dritter Flug.trk")" </dev/null |
    tr -d '\r' > "$three_tracks" || status=$?
  cat "$three_tracks"
  return "$status"
}
shows_three_tracks() {
  grep -qxF "3 tracks" "$three_tracks" || { cat "$three_tracks"; return 1; }
}
check "the track verb on three tracks reaches one window, and the other processes end" verb_on_three_tracks
check "that window shows the three tracks" shows_three_tracks
unchanged() {  # unchanged TRACK...: each as the sample it was copied from
  local file
  for file in "$@"; do cmp "$file" "$root/samples/sample.trk" || return 1; done
}
check "opening the tracks left them as they were" \
  unchanged "$track" "$tracks/Zweiter Flug.trk" "$tracks/Dritter Flug.trk"

check "KESP uninstalls silently" msiexec /x "$(windows_path "$msi")" /qn
check "no file of KESP is left" test ! -e "$installed"
check "no shortcut is left" test ! -e "$shortcut"
check "no Send to shortcut is left" test ! -e "$send_to"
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
check "the PATH holds the player's entry alone again" path_is 'C:\Tools'
check "the empty %LOCALAPPDATA%\\Programs the install made is gone" test ! -e "$user_dir/AppData/Local/Programs"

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

# ---- Double-clicked: the package shows KESP, its version and its folder,
# installs when Install is pressed, and says at the end that KESP is
# installed and where to start it. Wine draws the dialogs from the package's
# tables as Windows does, in its own look; their picture is kept as
# build/installer-test/x64/kesp-installer.png (docs/ shows it). The
# 64-bit pass shows them; the dialogs are the same tables in both packages.
if [ "$arch" = x64 ]; then
dialog_other_than() {  # dialog_other_than WINDOW: the installer's next dialog once shown
  local id
  for _ in $(seq 150); do
    id="$(xdotool search --name "^KESP $version\$" 2>/dev/null | tail -n1 || true)"
    [ -n "$id" ] && [ "$id" != "$1" ] && { sleep 1; echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}
installs_through_the_dialogs() {
  local installer welcome finished status
  "$wine/wine64" msiexec /i "$(windows_path "$msi")" </dev/null >/dev/null 2>&1 &
  installer=$!
  welcome="$(dialog_other_than none)" || { echo "no dialog was shown"; return 1; }
  xwd -silent -id "$welcome" | xwdtopnm > "$work/welcome.pnm" 2>/dev/null
  [ ! -e "$installed" ] || { echo "KESP was installed before Install was pressed"; return 1; }
  xdotool key Return  # Install, the default button
  finished="$(dialog_other_than "$welcome")" || { echo "no dialog at the end"; return 1; }
  xwd -silent -id "$finished" | xwdtopnm > "$work/finished.pnm" 2>/dev/null
  [ -e "$installed/kesp.exe" ] || { echo "the last dialog came, but not KESP"; return 1; }
  xdotool key Return  # Finish
  status=0
  wait "$installer" || status=$?
  pnmcat -white -lr -jtop "$work/welcome.pnm" "$work/finished.pnm" | pnmtopng > "$work/kesp-installer.png" 2>/dev/null
  [ "$status" -eq 0 ] || { echo "msiexec ended with $status"; return 1; }
}
# Another program the player installed alone, which KESP leaves where it is.
other_program="$user_dir/AppData/Local/Programs/Another program"
mkdir -p "$other_program"
check "double-clicked, the package asks, installs on Install and says it is done" installs_through_the_dialogs
check "Programs and Features lists the KESP the dialogs installed" one_entry "KESP $version The KESP developers"
check "that KESP uninstalls silently" msiexec /x "$(windows_path "$msi")" /qn
check "a %LOCALAPPDATA%\\Programs that holds another program stays" test -d "$other_program"
check "and holds nothing of KESP" test ! -e "$installed"
fi
# ---- end of the dialogs

checks_done "installer $arch"
