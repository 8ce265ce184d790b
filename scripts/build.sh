#!/bin/sh
# Configures and builds into build/ (extra arguments go to CMake's configure step) with the flags
# a Debian package build uses, every hardening feature on (bindnow, fortify, ...): the tests run
# the very programs the packages ship.
set -eu
cd "$(dirname "$0")/.."
sh scripts/deps.sh
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
cmake -S . -B build -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" "$@" >/dev/null
cmake --build build -j "$(nproc)"
