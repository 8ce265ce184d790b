#!/bin/sh
# Builds Tarvex and starts it with meter stand-ins on pseudo-terminals: RQ7A, RV7B and an RQ8C
# that also serves the RQ8A choice (RQ8A's commands are a subset of RQ8C's). The RQ8C stand-in
# speaks text commands, or two-letter frames with `sh scripts/run.sh frames`. The stand-ins stop
# when Tarvex ends.
set -eu
cd "$(dirname "$0")/.."
family=${1:-text}
sh scripts/build.sh window

work=$(mktemp -d)
pids=""
stop_stand_ins() {
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap stop_stand_ins EXIT
trap 'exit 130' INT TERM

ports=""
for model in RQ7A RV7B RQ8C; do
    ./build/tarvex-meter-sim --model "$model" --family "$family" >"$work/$model" &
    pids="$pids $!"
done
for model in RQ7A RV7B RQ8C; do
    while [ ! -s "$work/$model" ]; do sleep 0.05; done
    ports="${ports:+$ports:}$(head -n 1 "$work/$model")"
done
echo "Meter stand-ins: $ports"
TARVEX_SERIAL_PORTS="$ports" ./build/tarvex
