#!/bin/sh
# Runs the Windows link tests under wine, on the lines that tarvex-pty-lines opened:
#   tarvex-pty-lines sh run-link-tests.sh win_link_tests.exe [gtest options]
set -eu
. "$(dirname "$0")/wineports.sh"
exe=$1
shift
map_com_ports COM5="$TARVEX_PTY_ANSWER" COM6="$TARVEX_PTY_SETTINGS" COM7="$TARVEX_PTY_SILENT" \
    COM8="$TARVEX_PTY_UNPLUG"
TARVEX_COM_ANSWER=COM5 TARVEX_COM_SETTINGS=COM6 TARVEX_COM_SILENT=COM7 TARVEX_COM_UNPLUG=COM8 \
    wine "$exe" "$@"
