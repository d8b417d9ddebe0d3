#!/usr/bin/env bash
# Lays out, under build/wine-i386, Debian's Wine with its 32-bit Linux code
# run by QEMU's user mode (these machines run no 32-bit program themselves),
# and prints the folder of its loaders: `wine` starts a 32-bit Windows
# program, `wine64` makes a prefix for both widths. Nothing of the packages
# is changed.
# Wine starts each 32-bit process by exec'ing the loader named `wine` in the
# folder the running loader was started from, and finds its libraries and
# data from there too: so that folder holds copies of the packages' two
# loaders, and links to the rest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tree="$root/build/wine-i386"
loaders="$tree/lib/wine"
mkdir -p "$loaders" "$tree/lib/x86_64-linux-gnu" "$tree/lib/i386-linux-gnu" "$tree/share"
cp /usr/lib/wine/wine64 "$loaders/wine64"
cp /usr/lib/wine/wine "$loaders/wine-i386"
ln -sfn /usr/lib/wine/wineserver "$loaders/wineserver"
ln -sfn /usr/lib/x86_64-linux-gnu/wine "$tree/lib/x86_64-linux-gnu/wine"
ln -sfn /usr/lib/i386-linux-gnu/wine "$tree/lib/i386-linux-gnu/wine"
ln -sfn /usr/share/wine "$tree/share/wine"
# -0 starts the i386 loader under this script's name, so that the 32-bit
# processes it starts come here again.
cat > "$loaders/wine" <<'SCRIPT'
#!/bin/sh
exec /usr/bin/qemu-i386-static -0 "$0" "${0%/*}/wine-i386" "$@"
SCRIPT
chmod +x "$loaders/wine"
echo "$loaders"
