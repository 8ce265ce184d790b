#!/bin/sh
# Builds the fuzz targets with clang under ASan+UBSan into build-fuzz/ and runs each for an
# equal share of a total budget of fuzzing time, as many at a time as there are processors,
# starting from its kept corpus (left unchanged: new inputs go to a scratch directory, findings
# to build-fuzz/findings). Prints each target's executions per second. A finding stops the run
# with a non-zero exit.
# Usage: sh fuzz/run.sh [total seconds, default 600]
set -eu
cd "$(dirname "$0")/.."
budget=${1:-600}
sh scripts/deps.sh all
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DTARVEX_FUZZ=ON -DTARVEX_SANITIZE=address,undefined \
    -DTARVEX_BUILD_TESTS=OFF -DTARVEX_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target tarvex_fuzzers

targets=$(ls fuzz/corpus)
count=$(echo "$targets" | wc -w)
share=$((budget / count))
parallel=$(nproc)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
findings=build-fuzz/findings
mkdir -p "$findings"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1

# Fuzzes one target for its share; prints its figures, or its finding with a non-zero exit.
fuzz_one() {
    target=$1
    mkdir -p "$scratch/$target"
    # -timeout: a reply that made an operation hang is a finding too.
    ./build-fuzz/fuzz/fuzz_$target -max_total_time="$share" -timeout=30 -print_final_stats=1 \
        -artifact_prefix="$findings/$target-" "$scratch/$target" "fuzz/corpus/$target" \
        >"$scratch/$target.log" 2>&1 || {
        tail -n 60 "$scratch/$target.log"
        echo "fuzz_$target: finding kept in $findings (replay: build-fuzz/fuzz/fuzz_$target FILE)"
        return 1
    }
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$target.log")
    echo "fuzz_$target: $runs runs in ${share} s, $((runs / share)) per second," \
         "corpus $(ls "$scratch/$target" | wc -l) new + $(ls "fuzz/corpus/$target" | wc -l) kept"
}

# As many targets at a time as there are processors (each fuzzer uses one).
failed=0
set -- $targets
while [ $# -gt 0 ]; do
    batch=""
    pids=""
    while [ $# -gt 0 ] && [ "$(echo $batch | wc -w)" -lt "$parallel" ]; do
        fuzz_one "$1" >"$scratch/$1.summary" 2>&1 &
        batch="$batch $1"
        pids="$pids $!"
        shift
    done
    for pid in $pids; do
        wait "$pid" || failed=1
    done
    for target in $batch; do cat "$scratch/$target.summary"; done
    [ "$failed" -eq 0 ] || exit 1
done
