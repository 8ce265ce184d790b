#!/bin/bash
# Both pacings from the command line, against the stand-in at line rate. For every wire form,
# each read command runs fast, paced, and fast against three slower meters (a reply pausing
# 20 ms midway, a first byte 150 ms late, a meter that drops a request sooner than 10 ms after
# its last reply); its output's check sum must be one and the same in every run. Then each write
# runs paced, fast and fast against the resting meter: the stand-in's log must show the same
# write requests each time, none repeated.
# Needs a build in build/.   Usage: bash bench/pacing.sh [records] [model family]
set -eu
cd "$(dirname "$0")/.."
records=${1:-20}
only=${2:+$2 ${3:-}}
work=$(mktemp -d)
sim=""
trap '[ -n "$sim" ] && kill "$sim" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
export TARVEX_DATA_DIR="$work/data"
unset TARVEX_PACED
failed=0

# $1 model, $2 family, then faults: starts a stand-in that logs its requests; sets $port.
start_meter() {
    local model=$1 family=$2
    shift 2
    [ "$family" = aa ] && family=frames  # the AA models speak their own frames whatever it says
    local faults=()
    for fault in "$@"; do faults+=(--fault "$fault"); done
    build/tarvex-meter-sim --model "$model" --family "$family" --records "$records" --log \
        "${faults[@]}" >"$work/port" 2>"$work/log" &
    sim=$!
    while [ ! -s "$work/port" ]; do
        kill -0 "$sim" 2>/dev/null || { cat "$work/log" >&2; exit 1; }
        sleep 0.05
    done
    port=$(head -n 1 "$work/port")
}

stop_meter() {
    kill -TERM "$sim" 2>/dev/null || true  # a stand-in that ended early has its log written
    wait "$sim" || true
    sim=""
    rm -f "$work/port"
}

# The modes a command runs in: the pacing option and the stand-in's faults.
modes=("fast|" "paced|" "pause-mid|pause-mid-20" "slow-start|slow-start-150" "resting|rest-10")

# $1 model, $2 family, $3 mode, then the command: runs it, prints its seconds, leaves its output
# in $work/out and the stand-in's log in $work/log.
run() {
    local model=$1 family=$2 mode=${3%%|*} fault=${3#*|}
    shift 3
    local paced=()
    [ "$mode" = paced ] && paced=(--paced)
    start_meter "$model" "$family" ${fault:+"$fault"}
    local start end
    start=$(date +%s.%N)
    build/tarvex-cli "$@" --model "$model" --port "$port" "${paced[@]}" -q >"$work/stdout" \
        2>"$work/stderr" || echo "  ($mode: exit $?: $(head -c 200 "$work/stderr"))" >&2
    end=$(date +%s.%N)
    stop_meter
    printf '%7.2f' "$(echo "$end - $start" | bc -l)"
}

# $1 label, $2 model, $3 family, $4 file the command writes (- for its standard output), then
# the command: a line of seconds per mode and whether every output is the same.
compare_reads() {
    local label=$1 model=$2 family=$3 file=$4
    shift 4
    local sums="" line
    line=$(printf '%-22s' "$label")
    for mode in "${modes[@]}"; do
        # The AA record uploads rest about 1 ms between records even when paced: no meter that
        # needs more rest is one they serve.
        if [ "${mode%%|*}" = resting ] && [ "$family" = aa ] && [ "$1" = records ]; then
            line+=$(printf '%7s' "n/a")
            continue
        fi
        rm -f "$work/out.csv"
        line+=$(run "$model" "$family" "$mode" "$@")
        local output="$work/out.csv"
        [ "$file" = - ] && output="$work/stdout"
        sums+="$(sha256sum <"$output" | cut -c1-16)"$'\n'
    done
    local distinct
    distinct=$(printf '%s' "$sums" | sort -u | wc -l)
    if [ "$distinct" -eq 1 ]; then
        line+="  same output ($(printf '%s' "$sums" | head -n 1))"
    else
        line+="  OUTPUTS DIFFER"
        failed=1
    fi
    echo "$line"
}

# $1 label, $2 model, $3 family, then the write: the write requests the stand-in received, per
# mode, which must be the same list each time.
compare_writes() {
    local label=$1 model=$2 family=$3
    shift 3
    local first="" line same=1
    line=$(printf '%-22s' "$label")
    for mode in "paced|" "fast|" "resting|rest-10"; do
        line+=$(run "$model" "$family" "$mode" "$@")
        local writes
        writes=$(grep -E ' (threshold-set|name-set|factor-set|factor-reset) ' "$work/log" |
            sed -E 's/^ *[0-9]+ ms //')
        line+=$(printf ' (%2d writes)' "$(printf '%s' "$writes" | grep -c . || true)")
        if [ -z "$first" ]; then
            first=$writes
        elif [ "$writes" != "$first" ]; then
            same=0
        fi
    done
    if [ "$same" -eq 1 ] && [ -z "$first" ]; then
        echo "$line  nothing sent in any pacing: $(head -n 1 "$work/stderr")"
    elif [ "$same" -eq 1 ]; then
        echo "$line  the same writes, each once"
    else
        echo "$line  WRITES DIFFER"
        failed=1
    fi
}

forms=("RQ7A aa" "RV7B aa" "RQ8A frames" "RQ8A text" "RQ8C frames" "RQ8C text")
[ -n "$only" ] && forms=("$only")
printf '%-22s%7s%7s%7s%7s%7s\n' "read (seconds)" fast paced pause slow rest
for form in "${forms[@]}"; do
    read -r model family <<<"$form"
    compare_reads "$model $family thresholds" "$model" "$family" file thresholds get \
        -o "$work/out.csv"
    compare_reads "$model $family records" "$model" "$family" file records get -o "$work/out.csv"
    if [ "$family" != aa ]; then
        compare_reads "$model $family factors" "$model" "$family" - factors get
    fi
done

echo
printf '%-22s%s\n' "write (seconds)" "  paced              fast               rest"
for form in "${forms[@]}"; do
    read -r model family <<<"$form"
    start_meter "$model" "$family"
    build/tarvex-cli thresholds get --model "$model" --port "$port" -q -o "$work/table.csv"
    stop_meter
    # A limit the meter reports as linear 0 reads blank, and a Set takes only whole groups.
    sed -i 's/,[ ]dBm/,-40.00dBm/g' "$work/table.csv"
    compare_writes "$model $family thresholds" "$model" "$family" thresholds set \
        "$work/table.csv" --yes
    if [ "$family" != aa ]; then
        compare_writes "$model $family factors" "$model" "$family" factors set CW1310=0.25
        compare_writes "$model $family reset" "$model" "$family" factors reset
    fi
done
exit "$failed"
