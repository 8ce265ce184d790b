#!/bin/sh
# Builds the fuzz targets with clang under ASan+UBSan into build-fuzz/ and runs each in turn
# for an equal share of a total budget, starting from its kept corpus (left unchanged: new
# inputs go to a scratch directory, findings to build-fuzz/findings). Prints each target's
# executions per second. A finding stops the run with a non-zero exit.
# Usage: sh fuzz/run.sh [total seconds, default 600]
set -eu
cd "$(dirname "$0")/.."
budget=${1:-600}
sh scripts/deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DTARVEX_FUZZ=ON -DTARVEX_SANITIZE=address,undefined \
    -DTARVEX_BUILD_TESTS=OFF -DTARVEX_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target tarvex_fuzzers

targets=$(ls fuzz/corpus)
count=$(echo "$targets" | wc -w)
share=$((budget / count))
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
findings=build-fuzz/findings
mkdir -p "$findings"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
for target in $targets; do
    mkdir -p "$scratch/$target"
    # -timeout: a reply that made an operation hang is a finding too.
    ./build-fuzz/fuzz/fuzz_$target -max_total_time="$share" -timeout=30 -print_final_stats=1 \
        -artifact_prefix="$findings/$target-" "$scratch/$target" "fuzz/corpus/$target" \
        >"$scratch/$target.log" 2>&1 || {
        tail -n 60 "$scratch/$target.log"
        echo "fuzz_$target: finding kept in $findings (replay: build-fuzz/fuzz/fuzz_$target FILE)" >&2
        exit 1
    }
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$target.log")
    echo "fuzz_$target: $runs runs in ${share} s, $((runs / share)) per second," \
         "corpus $(ls "$scratch/$target" | wc -l) new + $(ls "fuzz/corpus/$target" | wc -l) kept"
done
