#!/bin/sh
# Builds the Debian package build/tarvex_<version>_<arch>.deb, runs lintian on it (failing on
# any error) and checks its file list against the install rules.
set -eu
cd "$(dirname "$0")/.."
sh scripts/deps.sh lintian
sh scripts/build.sh
rm -f build/tarvex_*.deb
(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/tarvex_*.deb)
echo "lintian $deb:"
lintian --fail-on error --info "$deb" || { echo "lintian found errors" >&2; exit 1; }
sh tests/package/filelist.sh build "$deb"
echo "package: $deb"
