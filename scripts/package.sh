#!/bin/sh
# Builds the Debian packages build/tarvex_<version>_<arch>.deb (the window program) and
# build/tarvex-cli_<version>_<arch>.deb (tarvex-cli and the meter stand-in, no Qt) from build/,
# built with Debian's hardening flags, runs lintian on each (failing on any error, printing the
# pedantic findings) and checks their file lists against the install rules (with the desktop
# entry and AppStream file validated).
set -eu
cd "$(dirname "$0")/.."
sh scripts/deps.sh all lintian appstream desktop-file-utils
# build/ is configured with Debian's hardening flags; cpack strips what it packs.
sh scripts/build.sh
rm -f build/tarvex_*.deb build/tarvex-cli_*.deb
(cd build && cpack -G DEB >/dev/null)
gui=$(ls build/tarvex_*.deb)
cli=$(ls build/tarvex-cli_*.deb)
for deb in "$cli" "$gui"; do
    echo "lintian $deb:"
    lintian --fail-on error "$deb" || { echo "lintian found errors in $deb" >&2; exit 1; }
    echo "lintian --pedantic -I $deb:"
    lintian --fail-on none --pedantic -I "$deb"
done
sh tests/package/filelist.sh build "$gui" "$cli"
echo "packages: $gui $cli"
