#!/bin/sh
# Builds and runs every test; exits non-zero on any failure.
set -eu
cd "$(dirname "$0")/.."
sh scripts/build.sh
cd build
ctest --output-on-failure -j "$(nproc)" --timeout 300
