#!/bin/sh
# Start-up time of Tarvex: from process start to the meter-model dialog on screen, median over
# several runs under Xvfb. Needs xvfb and xdotool (sudo apt-get install xvfb xdotool) and a
# build in build/.   Usage: sh bench/startup.sh [runs]
set -eu
cd "$(dirname "$0")/.."
runs=${1:-9}
display=:77
# -noreset: by default the server resets whenever its last client leaves, refusing clients meanwhile.
Xvfb "$display" -noreset -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null' EXIT
export DISPLAY=$display
until timeout 2 xdotool getdisplaygeometry >/dev/null 2>&1; do
    kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb could not start on $display" >&2; exit 1; }
    sleep 0.05
done

times=""
for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    ./build/tarvex 2>/dev/null &
    pid=$!
    # A query can hang on a window that vanishes under it, so each has its own limit.
    until timeout 2 xdotool search --onlyvisible --name '^Tarvex$' >/dev/null 2>&1; do
        kill -0 "$pid" 2>/dev/null || { echo "tarvex ended before showing its window" >&2; exit 1; }
        sleep 0.005
    done
    end=$(date +%s%N)
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    times="$times $(((end - start) / 1000000))"
done
echo "$times" | tr ' ' '\n' | grep . | sort -n | awk '
    { t[NR] = $1 }
    END { printf "model dialog on screen after: median %d ms over %d runs (min %d, max %d)\n",
                 t[int((NR + 1) / 2)], NR, t[1], t[NR] }'
