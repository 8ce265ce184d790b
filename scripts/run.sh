#!/bin/sh
# Builds and starts what Tarvex has so far: the list of serial ports it would search.
set -eu
cd "$(dirname "$0")/.."
sh scripts/build.sh
./build/tarvex-ports
