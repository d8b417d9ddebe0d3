#!/usr/bin/env bash
# Checks a Windows program built here: its machine type, that it needs no
# DLL beyond those of Windows itself, and its version resource.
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

# What every Windows has; anything else would have to be shipped beside it.
# DLL names are not case-sensitive.
shopt -s nocasematch
system_dlls='^(KERNEL32|USER32|GDI32|SHELL32|COMCTL32|COMDLG32|ADVAPI32|OLE32|UXTHEME|msvcrt)\.dll$'
while read -r dll; do
  [[ "$dll" =~ $system_dlls ]] || fail "imports $dll"
done < <("$objdump" -p "$program" | sed -n 's/^\s*DLL Name: //p')

# The fixed part: signature, structure version, then file and product
# version, each as two little-endian words.
IFS=. read -r major minor patch tweak <<< "$version"
word() { printf '%02x%02x%02x%02x' $(($2 & 255)) $(($2 >> 8)) $(($1 & 255)) $(($1 >> 8)); }
fixed="bd04effe00000100$(word "$major" "$minor")$(word "$patch" "$tweak")$(word "$major" "$minor")$(word "$patch" "$tweak")"
od -An -tx1 -v "$program" | tr -d ' \n' | grep -q "$fixed" || fail "has no version resource $version"
for field in FileVersion ProductVersion; do
  strings -el "$program" | grep -A1 -x "$field" | grep -qx "$version" || fail "$field is not $version"
done
[ "$failed" -eq 0 ] && echo "ok    $program: $format, system DLLs only, version $version"
exit "$failed"
