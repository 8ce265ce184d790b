#!/bin/sh
# Builds and runs the tests (all but the long fault table); exits non-zero on any failure.
set -eu
cd "$(dirname "$0")/.."
sh scripts/build.sh
cd build
# The end-to-end tests spend their time waiting on the meter's line, not on the processor. The
# whole fault table (label faults) is left to CI's sanitizer stages; its slice at the real waits
# runs here.
ctest --output-on-failure -j "$(($(nproc) * 2))" --timeout 300 -LE faults
