#!/bin/sh
# Installs what the Windows cross-build and its wine checks need; does nothing when all are there.
# Kept apart from deps.sh so the test command's set-up stays light.
set -eu
packages="mingw-w64 g++-mingw-w64-x86-64-posix wine wine64 googletest"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing:$missing"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
