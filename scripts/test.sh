#!/bin/sh
# Builds and runs every test; exits non-zero on any failure.
set -eu
cd "$(dirname "$0")/.."
sh scripts/build.sh
cd build
# The end-to-end tests spend their time waiting on the meter's line, not on the processor.
ctest --output-on-failure -j "$(($(nproc) * 2))" --timeout 300
