#!/bin/sh
# Installs the Debian packages Tarvex builds, tests and runs with, and those named as arguments;
# does nothing when all are there.
set -eu
packages="cmake make g++ dpkg-dev locales qt6-base-dev libqt6svg6 libgtest-dev libgmock-dev libbenchmark-dev"
# Every upload is kept in an SQLite database.
packages="$packages libsqlite3-dev"
# The command-line companion parses its options with CLI11 (header only).
packages="$packages libcli11-dev"
# The report test reads the PDF back with pdftotext.
packages="$packages poppler-utils"
# The accessibility test drives the window through AT-SPI on a private X server and session bus.
packages="$packages xvfb dbus-daemon at-spi2-core python3-pyatspi"
# The fuzz targets: clang with libFuzzer and the sanitizer runtimes.
packages="$packages clang libclang-rt-14-dev"
# The spreadsheet test saves the threshold page's files again with LibreOffice Calc (soffice).
packages="$packages libreoffice-calc-nogui"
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
