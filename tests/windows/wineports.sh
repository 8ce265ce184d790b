# Shell functions for running Windows programs under wine against Linux pseudo-terminals; sourced
# by the scripts that need them. WINEPREFIX must name a private prefix.

# Wine lists every mapped port as the serial driver's own (\Device\SerialN), which a search of
# likely meters would leave out: the programs search every port here.
export TARVEX_ALL_PORTS=1
# start_wine_server: a wine server that stays up between programs, so that a program never meets
# a server that is just shutting down after the one before. `wineserver -k` stops it.
start_wine_server() {
    wineserver -p >/dev/null 2>&1
}

# map_com_ports COMn=/dev/pts/N ...: makes these the prefix's mapped ports (HKLM\Software\Wine\Ports)
# and restarts the wine server; when it starts again, wine's mount manager links each COM port to
# its device and lists it in the registry's serial device map, where the program looks for ports.
# Earlier mappings go, links included: a stale one could lead to a reused pseudo-terminal.
map_com_ports() {
    reg=$(mktemp --suffix=.reg)
    printf 'REGEDIT4\n\n[-HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n\n' >"$reg"
    printf '[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n' >>"$reg"
    for pair; do
        printf '"%s"="%s"\n' "${pair%%=*}" "${pair#*=}" >>"$reg"
    done
    wine reg import "Z:$(printf '%s' "$reg" | tr / '\\')" >/dev/null 2>&1
    rm -f "$reg"
    wineserver -k 2>/dev/null || true
    wineserver -w
    find "$WINEPREFIX/dosdevices" -maxdepth 1 -type l -name 'com*' -delete
    start_wine_server
}
