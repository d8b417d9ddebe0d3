#!/usr/bin/env bash
# Checks the desktop files and the packages that scripts/package.sh made in
# dist/: the freedesktop validators, the track type in a scratch MIME
# database, lintian, the contents of the .deb and of both zips.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dist="$root/dist"
id=io.github.kesp.KESP
version=2.0.0.0
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
passed=0 failed=0
check() {  # check NAME COMMAND...: one line per check
  local name="$1"; shift
  if output="$("$@" 2>&1)"; then
    echo "ok    $name"; passed=$((passed + 1))
  else
    echo "FAIL  $name"; echo "$output" | sed 's/^/      /'; failed=$((failed + 1))
  fi
}

check "desktop entry passes desktop-file-validate" desktop-file-validate "$root/data/$id.desktop"
# No warnings either: the output holds nothing but the success line and infos.
metainfo_clean() {
  local output
  output="$(appstreamcli validate --no-net "$root/data/$id.metainfo.xml" 2>&1)" || { echo "$output"; return 1; }
  ! echo "$output" | grep -E '^(W|E):' 
}
check "metainfo passes appstreamcli validate --no-net without warnings" metainfo_clean

mime_maps() {
  mkdir -p "$scratch/mime/packages"
  cp "$root/data/$id.xml" "$scratch/mime/packages/"
  cp /usr/share/mime/packages/freedesktop.org.xml "$scratch/mime/packages/"
  update-mime-database "$scratch/mime" >/dev/null
  # GIO looks the type up as desktops do: by the database in XDG_DATA_DIRS.
  for name in flight.trk FLIGHT.TRK; do
    printf 'rec\0\1\2AwacsView="1"\0' > "$scratch/$name"
    XDG_DATA_HOME="$scratch" XDG_DATA_DIRS="$scratch" gio info -a standard::content-type "$scratch/$name" |
      grep -q 'standard::content-type: application/x-lomac-track' || { echo "$name is not a track"; return 1; }
  done
}
check "the MIME database maps flight.trk and FLIGHT.TRK to the track type" mime_maps

deb="$dist/kesp_${version}_amd64.deb"
check "the Debian package was built" test -f "$deb"
lintian_clean() {
  local output
  output="$(lintian --no-cfg --fail-on error,warning "$deb" 2>&1)" || { echo "$output"; return 1; }
}
check "lintian reports no errors or warnings" lintian_clean
unpacked="$scratch/deb"
dpkg-deb -x "$deb" "$unpacked"
for file in usr/bin/kesp usr/bin/kesp-cli "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml" \
            "usr/share/mime/packages/$id.xml" "usr/share/icons/hicolor/scalable/apps/$id.svg" \
            "usr/share/icons/hicolor/48x48/apps/$id.png" "usr/share/icons/hicolor/256x256/apps/$id.png" \
            usr/share/man/man1/kesp.1.gz usr/share/man/man1/kesp-cli.1.gz usr/share/doc/kesp/copyright \
            usr/share/doc/kesp/changelog.gz; do
  check "the .deb holds /$file" test -s "$unpacked/$file"
done
check "the unpacked kesp-cli runs" sh -c "'$unpacked/usr/bin/kesp-cli' --version | grep -qx 'kesp-cli $version'"
depends_computed() { dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6'; }
check "its dependencies are computed from the binaries" depends_computed

for bits in win64 win32; do
  zip="$dist/kesp-$version-$bits.zip"
  arch=x86_64; [ "$bits" = win32 ] && arch=i686
  check "$zip was built" test -f "$zip"
  rm -rf "$scratch/$bits" && mkdir -p "$scratch/$bits" && unzip -q "$zip" -d "$scratch/$bits"
  for file in kesp.exe kesp-cli.exe README.md LICENSE; do
    check "$bits zip holds $file" test -s "$scratch/$bits/kesp-$version-$bits/$file"
  done
  for program in kesp kesp-cli; do
    check "$bits $program.exe: machine, imports and version" \
      bash "$root/scripts/check-windows-binary.sh" "$scratch/$bits/kesp-$version-$bits/$program.exe" "$arch" "$version"
  done
  has_icon() { [[ "$(wrestool -l "$1")" == *"--type=14 "* ]]; }
  check "$bits kesp.exe carries the icon" has_icon "$scratch/$bits/kesp-$version-$bits/kesp.exe"
done
echo "packages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
