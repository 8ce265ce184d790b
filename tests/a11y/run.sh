#!/bin/sh
# Runs screen_reader_walk.py against Tarvex on a private X server and session bus, with an RQ8A meter
# stand-in. Arguments: the tarvex and tarvex-meter-sim executables.
set -eu
tarvex=$1
sim=$2
here=$(dirname "$0")
work=$(mktemp -d)
pids=""
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and names it once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids="$pids $!"
while [ ! -s "$work/display" ]; do sleep 0.05; done
display=":$(cat "$work/display")"
"$sim" --model RQ8A --family text >"$work/port" &
pids="$pids $!"
while [ ! -s "$work/port" ]; do sleep 0.05; done

export DISPLAY="$display" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
TARVEX_SERIAL_PORTS=$(head -n 1 "$work/port") "$tarvex" >"$work/tarvex.log" 2>&1 &
pids="$pids $!"
/usr/bin/python3 "$here/screen_reader_walk.py"
