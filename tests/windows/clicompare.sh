# compare_cli_with_linux WORKDIR MODEL FAMILY: starts a meter stand-in for MODEL speaking FAMILY,
# maps its pseudo-terminal to COM11 of the wine prefix, and runs each read command with the Linux
# tarvex-cli (TARVEX_SERIAL_PORTS names the stand-in) and with tarvex-cli.exe under wine (which
# finds the port through the registry's serial device map; the Linux one keeps its uploads in
# WORKDIR, as the Windows build keeps none). Fails when the two differ in their exit
# status or in any output byte other than the port's name. A difference is shown in full (both
# error outputs too) and its Windows run made once more: wine's serial emulation has been seen
# to fail a run once in many, with no output at all, at the end of a long CI run; a difference
# that repeats fails, one that does not is reported as such. Sourced after wineports.sh; adds
# the stand-in to $pids so the caller's clean-up stops it.
compare_cli_with_linux() {
    out="$1/$2-$3"
    model=$2
    mkdir -p "$out"
    build/tarvex-meter-sim --model "$model" --family "$3" >"$out/sim" &
    sim=$!
    pids="$pids $sim"
    while [ ! -s "$out/sim" ]; do sleep 0.05; done
    pty=$(head -n 1 "$out/sim")
    map_com_ports COM11="$pty"
    failed=0
    for command in "find" "factors get" "thresholds get" "records get"; do
        name=$(printf '%s' "$command" | tr ' ' -)
        linux_status=0
        # shellcheck disable=SC2086 # the command is two words
        TARVEX_SERIAL_PORTS="$pty" TARVEX_DATA_DIR="$out/data" build/tarvex-cli $command --model "$model" \
            >"$out/$name.linux" 2>"$out/$name.linux.err" || linux_status=$?
        sed "s#$pty#<port>#g" "$out/$name.linux" >"$out/$name.linux.cmp"
        if windows_run_matches "$out/$name" "$command" "$model" "$linux_status"; then
            echo "same: $model $3 $command (exit $linux_status, $(wc -c <"$out/$name.linux") bytes)"
        else
            echo "DIFFERENT: $model $3 $command (exit $linux_status on Linux, $windows_status under wine)"
            show_difference "$out/$name"
            echo "-- the Windows run once more:"
            if windows_run_matches "$out/$name" "$command" "$model" "$linux_status"; then
                echo "same on the second run: $model $3 $command (a difference that did not repeat)"
            else
                echo "DIFFERENT again: $model $3 $command (exit $windows_status under wine)"
                show_difference "$out/$name"
                failed=1
            fi
        fi
    done
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
    return "$failed"
}

# windows_run_matches BASE COMMAND MODEL LINUX_STATUS: runs COMMAND with tarvex-cli.exe, leaving
# its output in BASE.windows(.err) and its exit status in $windows_status; true when both match
# the Linux run's.
windows_run_matches() {
    windows_status=0
    # shellcheck disable=SC2086 # the command is two words
    TARVEX_SERIAL_PORTS="" wine build-win/tarvex-cli.exe $2 --model "$3" \
        >"$1.windows" 2>"$1.windows.err" || windows_status=$?
    sed 's#COM11#<port>#g' "$1.windows" >"$1.windows.cmp"
    [ "$4" -eq "$windows_status" ] && cmp -s "$1.linux.cmp" "$1.windows.cmp"
}

# show_difference BASE: the output difference and both runs' error output.
show_difference() {
    diff "$1.linux.cmp" "$1.windows.cmp" | head -20 || true
    echo "-- stderr on Linux:"
    cat "$1.linux.err"
    echo "-- stderr under wine:"
    cat "$1.windows.err"
}
