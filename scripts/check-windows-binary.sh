#!/usr/bin/env bash
# Checks a Windows program built here: its machine type, that it needs no
# DLL beyond those of Windows itself, no build time in its header, its icon
# in every size, the scanner's vector kernels, its manifest, and its version
# resource with the program's name and the copyright line.
# Usage: check-windows-binary.sh PROGRAM.exe x86_64|i686 VERSION
set -euo pipefail
program="$1" arch="$2" version="$3"
objdump="$arch-w64-mingw32-objdump"
failed=0
fail() { echo "FAIL  $program: $*"; failed=1; }

case "$arch" in
  x86_64) format=pei-x86-64 ;;
  i686) format=pei-i386 ;;
  *) echo "unknown architecture $arch" >&2; exit 2 ;;
esac
"$objdump" -f "$program" | grep -q "file format $format" || fail "is not a $format program"
# A build time would make every build of the same sources differ: the
# header holds 0, or SOURCE_DATE_EPOCH where strip wrote that.
headers="$(TZ=UTC "$objdump" -p "$program")"
stamp="$(TZ=UTC LC_ALL=C date -d "@${SOURCE_DATE_EPOCH:-0}" '+%a %b %e %H:%M:%S %Y')"
grep -qx "Time/Date"$'\t\t'"$stamp" <<< "$headers" || fail "has a build time in its header, not $stamp"
# The icon in every size Windows asks for: 16 px in a title bar at 100 %
# scaling up to 256 px in Explorer's largest view, each one square.
icon_sizes="$(wrestool -x --type=14 "$program" 2>/dev/null | icotool -l - 2>/dev/null |
              sed -n 's/.* --width=\([0-9]*\) --height=\1 .*/\1/p' | sort -n | tr '\n' ' ' || true)"
[ "$icon_sizes" = "16 20 24 32 40 48 64 256 " ] || fail "has an icon of the sizes '${icon_sizes}', not 16 to 256"
# Long paths and the systems it was made for, in the program's manifest.
manifest="$(wrestool -x --raw --type=24 "$program" 2>/dev/null | tr -d '\0' || true)"
grep -q '<longPathAware[^>]*>true</longPathAware>' <<< "$manifest" || fail "has no manifest that allows long paths"
grep -q '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>' <<< "$manifest" ||
  fail "has no manifest that names Windows 10 and 11"
# The scanner's kernels, one chosen at run time, on either width: SSE2's
# pmovmskb, SSSE3's pshufb, AVX2's vpmovmskb, AVX-512 VBMI's two-table byte
# permutes.
kernels="$("$objdump" -d --no-show-raw-insn "$program" | grep -oE $'\t(pmovmskb|pshufb|vpmovmskb|vperm[it]2b) ' | sort -u || true)"
for instruction in pmovmskb pshufb vpmovmskb 'vperm[it]2b'; do
  grep -qE $'^\t'"$instruction " <<< "$kernels" || fail "carries no $instruction: a vector kernel is missing"
done

# What every Windows has; anything else would have to be shipped beside it.
# DLL names are not case-sensitive.
shopt -s nocasematch
system_dlls='^(KERNEL32|USER32|GDI32|SHELL32|COMCTL32|COMDLG32|ADVAPI32|OLE32|UXTHEME|msvcrt)\.dll$'
while read -r dll; do
  [[ "$dll" =~ $system_dlls ]] || fail "imports $dll"
done < <(sed -n 's/^\s*DLL Name: //p' <<< "$headers")

# The fixed part: signature, structure version, then file and product
# version, each as two little-endian words.
IFS=. read -r major minor patch tweak <<< "$version"
word() { printf '%02x%02x%02x%02x' $(($2 & 255)) $(($2 >> 8)) $(($1 & 255)) $(($1 >> 8)); }
fixed="bd04effe00000100$(word "$major" "$minor")$(word "$patch" "$tweak")$(word "$major" "$minor")$(word "$patch" "$tweak")"
od -An -tx1 -v "$program" | tr -d ' \n' | grep -q "$fixed" || fail "has no version resource $version"
for field in FileVersion ProductVersion; do
  strings -el "$program" | grep -A1 -x "$field" | grep -qx "$version" || fail "$field is not $version"
done
# Task Manager and "Open with" show the description as the program's name.
case "$(basename "$program")" in
  kesp.exe) description="KESP" ;;
  kesp-cli.exe) description="KESP command line" ;;
  *) description="" ;;
esac
[ -z "$description" ] || strings -el "$program" | grep -A1 -x FileDescription | grep -qx "$description" ||
  fail "FileDescription is not \"$description\""
strings -el "$program" | grep -A1 -x LegalCopyright | grep -q "^Copyright (c) [0-9]* The KESP developers$" ||
  fail "has no copyright line"
[ "$failed" -eq 0 ] && echo "ok    $program: $format, system DLLs only, no build time, icon of 8 sizes, manifest, vector kernels, version $version"
exit "$failed"
