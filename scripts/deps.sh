#!/bin/sh
# Installs the Debian packages of a set and those named after it; does nothing when all are there.
# Usage: sh scripts/deps.sh window|all [package...]
# "window" builds and runs the window program and the meter stand-in; "all" builds and runs
# everything else too: the tests, the benches and the fuzz targets.
set -eu
# The compiler and CMake; dpkg-buildflags gives every build the flags a Debian package build uses.
window="cmake make g++ dpkg-dev"
# The window: Qt 6 Widgets, and the plug-in that draws its SVG icons.
window="$window qt6-base-dev libqt6svg6"
# Every upload is kept in an SQLite database.
window="$window libsqlite3-dev"
# The command-line companion parses its options with CLI11 (header only); CMake's configure step
# looks for it even when only the window and the stand-in are built.
window="$window libcli11-dev"

all="$window libgtest-dev libgmock-dev libbenchmark-dev"
# The comma-decimal test compiles a German locale with localedef.
all="$all locales"
# The report test reads the PDF back with pdftotext.
all="$all poppler-utils"
# The accessibility test drives the window through AT-SPI on a private X server and session bus.
all="$all xvfb dbus-daemon at-spi2-core python3-pyatspi"
# The fuzz targets: clang with libFuzzer and the sanitizer runtimes.
all="$all clang libclang-rt-14-dev"
# The spreadsheet test saves the threshold page's files again with LibreOffice Calc (soffice).
all="$all libreoffice-calc-nogui"

case ${1:-} in
window) packages=$window ;;
all) packages=$all ;;
*)
    echo "usage: sh scripts/deps.sh window|all [package...]" >&2
    exit 2
    ;;
esac
shift
# What the calling script needs besides (for example lintian for the package).
packages="$packages $*"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing:$missing"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
