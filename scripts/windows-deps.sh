#!/bin/sh
# Installs what the Windows cross-build and its wine checks need (GoogleTest's sources for the
# Windows tests among them). Kept apart from the test command's set-up, which stays light.
set -eu
exec sh "$(dirname "$0")/deps.sh" all mingw-w64 g++-mingw-w64-x86-64-posix wine wine64 googletest
