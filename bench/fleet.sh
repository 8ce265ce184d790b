#!/bin/bash
# Several meters at once: eight stand-ins at line rate, `thresholds set --every-meter` (each
# verified) and `records get` of 200 records each, against the same command on one meter; and
# the processor time the whole run used per meter over its wall time (the members included).
# Goals: eight meters in at most 1.25 x the time of one; under 1 % of a core per meter.
# Needs a build in build/.   Usage: bash bench/fleet.sh [meters] [model] [family]
set -eu
cd "$(dirname "$0")/.."
meters=${1:-8}
model=${2:-RQ8A}
family=${3:-text}
work=$(mktemp -d)
pids=""
trap 'kill $pids 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
ports=""
for i in $(seq "$meters"); do
    build/tarvex-meter-sim --model "$model" --family "$family" --records 200 >"$work/sim$i" &
    pids="$pids $!"
    while [ ! -s "$work/sim$i" ]; do sleep 0.05; done
    ports="$ports${ports:+:}$(head -n 1 "$work/sim$i")"
done
first=${ports%%:*}
export TARVEX_DATA_DIR="$work/data" TARVEX_SERIAL_PORTS="$ports"
build/tarvex-cli thresholds get --model "$model" --port "$first" -q -o "$work/table.csv"

# $1 label, $2 meters, then the command: wall seconds, and processor seconds per meter per
# wall second (user + system of the process and every member it waited for).
measure() {
    local label=$1 count=$2
    shift 2
    /usr/bin/time -o "$work/time" -f "%e %U %S" "$@" >/dev/null 2>"$work/err" || true
    read -r wall user sys <"$work/time"
    printf '%-28s %2d meter(s): %7.2f s wall, %.3f %% of a core per meter\n' "$label" "$count" \
        "$wall" "$(echo "100 * ($user + $sys) / $wall / $count" | bc -l)" >&2
    echo "$wall"
}

compare() {  # $1 label, then the command's arguments (after the model)
    local label=$1
    shift
    one=$(measure "$label" 1 build/tarvex-cli "$@" --model "$model" --port "$first" -q)
    all=$(measure "$label" "$meters" build/tarvex-cli "$@" --model "$model" --every-meter -q)
    printf '  meters done: %s of %s\n' "$(grep -c '  done  ' "$work/err")" "$meters"
    printf '  %s: %d meters in %.3f x the time of one (goal <= 1.25)\n' "$label" "$meters" \
        "$(echo "$all / $one" | bc -l)"
}
compare "thresholds set (verified)" thresholds set "$work/table.csv" --yes
compare "records get, 200 records" records get -o "$work/r-{port}.csv"
