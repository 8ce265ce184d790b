#!/bin/sh
# Builds the Debian packages build/tarvex_<version>_<arch>.deb (the window program) and
# build/tarvex-cli_<version>_<arch>.deb (tarvex-cli and the meter stand-in, no Qt) in build-deb/
# with Debian's hardening flags, runs lintian on each (failing on any error, printing the
# pedantic findings) and checks their file lists against the install rules (with the desktop
# entry and AppStream file validated).
set -eu
cd "$(dirname "$0")/.."
sh scripts/deps.sh lintian appstream desktop-file-utils
# The flags a Debian package build uses, every hardening feature on (bindnow, fortify, ...).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
# Its own build directory: build/ stays as the test command configured it.
cmake -S . -B build-deb -DTARVEX_BUILD_TESTS=OFF -DTARVEX_BUILD_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$cflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build build-deb -j "$(nproc)"
rm -f build-deb/*.deb build/tarvex_*.deb build/tarvex-cli_*.deb
(cd build-deb && cpack -G DEB >/dev/null)
mkdir -p build
mv build-deb/tarvex_*.deb build-deb/tarvex-cli_*.deb build/
gui=$(ls build/tarvex_*.deb)
cli=$(ls build/tarvex-cli_*.deb)
for deb in "$cli" "$gui"; do
    echo "lintian $deb:"
    lintian --fail-on error "$deb" || { echo "lintian found errors in $deb" >&2; exit 1; }
    echo "lintian --pedantic -I $deb:"
    lintian --fail-on none --pedantic -I "$deb"
done
sh tests/package/filelist.sh build-deb "$gui" "$cli"
echo "packages: $gui $cli"
