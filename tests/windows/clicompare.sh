# compare_cli_with_linux WORKDIR MODEL FAMILY: starts a meter stand-in for MODEL speaking FAMILY,
# maps its pseudo-terminal to COM11 of the wine prefix, and runs each read command with the Linux
# tarvex-cli (TARVEX_SERIAL_PORTS names the stand-in) and with tarvex-cli.exe under wine (which
# finds the port through the registry's serial device map; the Linux one keeps its uploads in
# WORKDIR, as the Windows build keeps none). Fails when the two differ in their exit
# status or in any output byte other than the port's name. Sourced after wineports.sh; adds the
# stand-in to $pids so the caller's clean-up stops it.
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
        windows_status=0
        # shellcheck disable=SC2086 # the command is two words
        TARVEX_SERIAL_PORTS="$pty" TARVEX_DATA_DIR="$out/data" build/tarvex-cli $command --model "$model" \
            >"$out/$name.linux" 2>"$out/$name.linux.err" || linux_status=$?
        # shellcheck disable=SC2086
        TARVEX_SERIAL_PORTS="" wine build-win/tarvex-cli.exe $command --model "$model" \
            >"$out/$name.windows" 2>"$out/$name.windows.err" || windows_status=$?
        sed "s#$pty#<port>#g" "$out/$name.linux" >"$out/$name.linux.cmp"
        sed 's#COM11#<port>#g' "$out/$name.windows" >"$out/$name.windows.cmp"
        if [ "$linux_status" -ne "$windows_status" ] ||
            ! cmp -s "$out/$name.linux.cmp" "$out/$name.windows.cmp"; then
            echo "DIFFERENT: $model $3 $command (exit $linux_status on Linux, $windows_status under wine)"
            diff "$out/$name.linux.cmp" "$out/$name.windows.cmp" | head -20 || true
            cat "$out/$name.windows.err"
            failed=1
        else
            echo "same: $model $3 $command (exit $linux_status, $(wc -c <"$out/$name.linux") bytes)"
        fi
    done
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
    return "$failed"
}
