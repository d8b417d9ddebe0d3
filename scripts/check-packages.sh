#!/usr/bin/env bash
# Checks the desktop files and the packages that scripts/package.sh made in
# dist/: the freedesktop validators, the track type in a scratch MIME
# database, lintian, the contents of the .deb and of both zips, the
# installers' presence and the checksums. scripts/check-installer.sh
# installs the installers under Wine.
# Given the certificate that package.sh signed them with (CA.pem, KEY.pem)
# and the unsigned build's zips (UNSIGNED_FOLDER), it also checks the
# signatures: each program in both zips and both installers, and each
# installer, verifies against that certificate as the authority, with a
# SHA-256 digest and the product's name and address; and each signed
# program is the unsigned build's, signed anew here with the same
# certificate given in PEM, byte for byte: the signature changes nothing
# else, and is the same each time.
# Usage: check-packages.sh [CA.pem KEY.pem UNSIGNED_FOLDER]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dist="$root/dist"
id=io.github.kesp.KESP
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/build/package-linux/CMakeCache.txt")"
# The Windows programs' header time is the packages' stamp.
SOURCE_DATE_EPOCH="$(bash "$root/scripts/source-date-epoch.sh")"
export SOURCE_DATE_EPOCH
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
source "$root/scripts/check.sh"

check "desktop entry passes desktop-file-validate" desktop-file-validate "$root/data/$id.desktop"
# No warnings either: the output holds nothing but the success line and infos.
metainfo_clean() {
  local output
  output="$(appstreamcli validate --no-net "$root/build/package-linux/versioned/$id.metainfo.xml" 2>&1)" || { echo "$output"; return 1; }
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
# The manual page has every option that any command's --help lists, its
# exit status and examples: made from the program, it cannot drift from it.
man_matches_help() {
  local page option command missing=0
  for program in kesp kesp-cli; do
    page="$(zcat "$unpacked/usr/share/man/man1/$program.1.gz")"
    for section in 'EXIT STATUS' EXAMPLES DESCRIPTION; do
      grep -qE "^\.SH \"?$section\"?\$" <<< "$page" || { echo "$program.1 has no section $section"; missing=1; }
    done
  done
  page="$(zcat "$unpacked/usr/share/man/man1/kesp-cli.1.gz" | sed 's/\\-/-/g')"
  for command in "" show set; do
    # shellcheck disable=SC2086  # no command is the program's own help
    for option in $("$unpacked/usr/bin/kesp-cli" $command --help | grep -oE -- '--[a-z-]+' | sort -u); do
      grep -qF -- "$option" <<< "$page" || { echo "${command:-kesp-cli} $option is not in the manual page"; missing=1; }
    done
  done
  [ "$missing" -eq 0 ]
}
check "the manual pages have the exit status and examples, and kesp-cli's every option of --help" man_matches_help
depends_computed() { dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6'; }
check "its dependencies are computed from the binaries" depends_computed

for bits in win64 win32; do
  zip="$dist/kesp-$version-$bits.zip"
  arch=x86_64; [ "$bits" = win32 ] && arch=i686
  check "$zip was built" test -f "$zip"
  rm -rf "$scratch/$bits" && mkdir -p "$scratch/$bits" && unzip -q "$zip" -d "$scratch/$bits"
  listed() { [ "$(unzip -Z1 "$zip" | sort | tr '\n' ' ')" = "$1" ]; }
  folder="kesp-$version-$bits"
  check "$bits zip holds the programs, README.txt and LICENSE.txt alone" \
    listed "$folder/LICENSE.txt $folder/README.txt $folder/kesp-cli.exe $folder/kesp.exe "
  # Every line ends in CR LF, for Notepad and every other Windows reader.
  crlf_only() { [ -s "$1" ] && ! grep -q $'[^\r]$\|^$' "$1"; }
  for file in README.txt LICENSE.txt; do
    check "$bits zip's $file has Windows line ends" crlf_only "$scratch/$bits/$folder/$file"
  done
  underlines_fit() {  # every line of = or - is as long as the title above it
    tr -d '\r' < "$1" | awk '/^(=+|-+)$/ && length($0) != length(previous) { print "\"" previous "\": " $0; bad = 1 }
                             { previous = $0 } END { exit bad }'
  }
  check "$bits zip's README.txt underlines each title whole" underlines_fit "$scratch/$bits/$folder/README.txt"
  for program in kesp kesp-cli; do
    check "$bits $program.exe: machine, imports, icon of every size and version" \
      bash "$root/scripts/check-windows-binary.sh" "$scratch/$bits/$folder/$program.exe" "$arch" "$version"
  done
done
for msi_arch in x64 x86; do
  check "kesp-$version-$msi_arch.msi was built" test -s "$dist/kesp-$version-$msi_arch.msi"
done
sums_cover_all() {
  (cd "$dist" && sha256sum --quiet -c SHA256SUMS) || return 1
  diff <(cd "$dist" && ls kesp_*.deb kesp-*.zip kesp-*.msi) <(awk '{ print $2 }' "$dist/SHA256SUMS" | sort)
}
check "SHA256SUMS lists every package with its right checksum" sums_cover_all

if [ $# -eq 3 ]; then
ca="$1" key="$2" unsigned="$3"
signed_by_ca() {  # signed_by_ca FILE
  local output
  output="$(osslsigncode verify -CAfile "$ca" -in "$1" 2>&1)" || { echo "$output"; return 1; }
  grep -qP '^\s*Message digest algorithm\s*: SHA256$' <<< "$output" &&
    grep -qP '^\s*Text description: KESP$' <<< "$output" &&
    grep -qP '^\s*URL description: https://\S+$' <<< "$output" || { echo "$output"; return 1; }
}
for arch in x64 x86; do
  msi="kesp-$version-$arch.msi"
  check "$msi is signed, SHA-256, KESP and its address" signed_by_ca "$dist/$msi"
  msiextract -C "$scratch/$arch" "$dist/$msi" >/dev/null
  for program in kesp.exe kesp-cli.exe; do
    found="$(find "$scratch/$arch" -name "$program")"
    check "$msi installs a signed $program" signed_by_ca "$found"
  done
done
signed_anew_is_the_same() {  # signed_anew_is_the_same UNSIGNED SIGNED
  cp "$1" "$scratch/anew.exe"
  KESP_SIGN_CERT="$ca" KESP_SIGN_KEY="$key" bash "$root/scripts/sign.sh" "$scratch/anew.exe"
  cmp "$scratch/anew.exe" "$2"
}
for bits in win64 win32; do
  folder="kesp-$version-$bits"
  unzip -q "$unsigned/$folder.zip" -d "$scratch/unsigned"
  for program in kesp.exe kesp-cli.exe; do
    check "$folder.zip's $program is signed, SHA-256, KESP and its address" \
      signed_by_ca "$scratch/$bits/$folder/$program"
    check "$folder.zip's $program is the unsigned one signed, as it is each time" \
      signed_anew_is_the_same "$scratch/unsigned/$folder/$program" "$scratch/$bits/$folder/$program"
  done
done
fi
checks_done packages
