#!/bin/sh
# Configures and builds into build/ with the flags a Debian package build uses, every hardening
# feature on (bindnow, fortify, ...): the tests run the very programs the packages ship.
# Usage: sh scripts/build.sh [window|all] [CMake configure arguments...]
# "all" (the default) builds everything; "window" builds only the window program and the meter
# stand-in, with the packages of its set (scripts/deps.sh). Both share build/: the same flags
# keep the objects one built good for the other.
set -eu
cd "$(dirname "$0")/.."
set_name=all
case ${1:-} in window | all) set_name=$1 && shift ;; esac
sh scripts/deps.sh "$set_name"
targets=""
if [ "$set_name" = all ]; then
    # Turned on again in a build/ that the window set configured.
    set -- -DTARVEX_BUILD_TESTS=ON -DTARVEX_BUILD_BENCH=ON "$@"
else
    targets="--target tarvex tarvex-meter-sim"
    # A new build/ leaves out what needs the test packages; one the whole set configured keeps
    # its tests, whose packages are there.
    [ -f build/CMakeCache.txt ] || set -- -DTARVEX_BUILD_TESTS=OFF -DTARVEX_BUILD_BENCH=OFF "$@"
fi
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
cmake -S . -B build -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" "$@" >/dev/null
# shellcheck disable=SC2086 # the target list splits into words
cmake --build build -j "$(nproc)" $targets
