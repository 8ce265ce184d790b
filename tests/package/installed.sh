#!/bin/sh
# Installs the packages the way a user does (apt-get install ./<package>.deb, which also fetches
# their dependencies) and starts the programs from their installed paths. tarvex-cli first, on
# its own: it installs without tarvex, loads no Qt, the stand-in answers on its pseudo-terminal
# and tarvex-cli ports lists it. Then tarvex beside it, which shows its meter-model dialog on an
# X server. Removes both packages again at the end.
# Usage: sh tests/package/installed.sh <tarvex.deb> <tarvex-cli.deb>
set -eu
gui=$(realpath "$1")
cli=$(realpath "$2")
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
sh "$(dirname "$0")/../../scripts/deps.sh" all xdotool

work=$(mktemp -d)
pids=""
finish() {
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    for pid in $pids; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq tarvex tarvex-cli >/dev/null
}
trap finish EXIT

# tarvex-cli alone.
DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq tarvex tarvex-cli >/dev/null 2>&1 || true
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$cli" >/dev/null
if dpkg-query -W -f='${Status}' tarvex 2>/dev/null | grep -q "ok installed"; then
    echo "FAIL: installing tarvex-cli installed tarvex" >&2
    exit 1
fi
for program in tarvex-meter-sim tarvex-cli; do
    [ "$(command -v "$program")" = "/usr/bin/$program" ] ||
        { echo "FAIL: $program not on the path" >&2; exit 1; }
    if ldd "/usr/bin/$program" | grep -i 'libqt'; then
        echo "FAIL: installed $program loads Qt" >&2
        exit 1
    fi
done
/usr/bin/tarvex-meter-sim --model RQ8C >"$work/sim" &
pids="$pids $!"
until [ -s "$work/sim" ]; do
    kill -0 "$!" 2>/dev/null || { echo "FAIL: tarvex-meter-sim ended" >&2; exit 1; }
    sleep 0.05
done
port=$(head -n 1 "$work/sim")
[ -c "$port" ] || { echo "FAIL: tarvex-meter-sim printed no device: $port" >&2; exit 1; }
TARVEX_SERIAL_PORTS=$port /usr/bin/tarvex-cli ports | grep -qx "$port" ||
    { echo "FAIL: tarvex-cli ports does not list $port" >&2; exit 1; }
echo "installed tarvex-cli alone, without Qt: tarvex-meter-sim plays an RQ8C on $port"

# Then the window program beside it.
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$gui" >/dev/null
[ "$(command -v tarvex)" = /usr/bin/tarvex ] || { echo "FAIL: tarvex not on the path" >&2; exit 1; }

# -displayfd: Xvfb picks a free display and says which once it accepts clients.
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 3>"$work/display" 2>/dev/null &
pids="$pids $!"
until [ -s "$work/display" ]; do sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"
TARVEX_SERIAL_PORTS=$port /usr/bin/tarvex 2>"$work/tarvex.err" &
tarvex=$!
pids="$pids $tarvex"
until timeout 2 xdotool search --onlyvisible --name '^Tarvex$' >/dev/null 2>&1; do
    kill -0 "$tarvex" 2>/dev/null || {
        cat "$work/tarvex.err" >&2
        echo "FAIL: installed tarvex ended before showing its window" >&2
        exit 1
    }
    sleep 0.05
done
echo "installed tarvex: its meter-model dialog is on screen"
