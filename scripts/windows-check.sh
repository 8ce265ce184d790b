#!/bin/sh
# CI stage for the Windows build, proven here with Debian's cross compiler and wine: installs
# them, cross-builds the core, its Windows tests and tarvex-cli.exe (when the tree has it), runs
# the link tests under wine against Linux pseudo-terminals mapped as COM ports of a private wine
# prefix, and checks that tarvex-cli.exe reads the meter stand-in exactly as the Linux build does.
# The Qt program is not cross-built. Prints the stage's time.
set -eu
cd "$(dirname "$0")/.."
stage_start=$(date +%s)
jobs=$(nproc)

sh scripts/windows-deps.sh
sh scripts/deps.sh all

# The Linux side: the stand-in, the line helper and the Linux tarvex-cli to compare with. The
# helper is one of the tests' programs, left out of a build/ that scripts/run.sh configured.
cmake -S . -B build -DTARVEX_BUILD_TESTS=ON >/dev/null
linux_targets="tarvex-meter-sim tarvex-pty-lines"
[ -f cli/main.cpp ] && linux_targets="$linux_targets tarvex-cli"
for target in $linux_targets; do cmake --build build -j "$jobs" --target "$target"; done

cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DTARVEX_BUILD_UI=OFF \
    -DTARVEX_BUILD_BENCH=OFF >/dev/null
cmake --build build-win -j "$jobs"

work=$(mktemp -d)
pids=""
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A private prefix, so no user's wine set-up is touched or trusted; no .NET or browser engine.
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
. tests/windows/wineports.sh
mkdir -p "$WINEPREFIX"
start_wine_server
wineboot -i >/dev/null 2>&1

echo "== Windows link tests under wine"
build/tests/tarvex-pty-lines sh tests/windows/run-link-tests.sh \
    build-win/tests/windows/win_link_tests.exe
for exe in build-win/tests/windows/win_unit_tests.exe; do
    [ -f "$exe" ] || continue
    echo "== $(basename "$exe") under wine"
    wine "$exe"
done

if [ -f build-win/tarvex-cli.exe ]; then
    echo "== tarvex-cli.exe against the stand-in, compared with the Linux build"
    . tests/windows/clicompare.sh
    compare_cli_with_linux "$work" RQ8A text
    compare_cli_with_linux "$work" RQ8A frames
    compare_cli_with_linux "$work" RV7B text
    # Built without SQLite: the history commands say so, and fail.
    if wine build-win/tarvex-cli.exe history list >"$work/history.out" 2>&1 ||
        ! grep -q "history is not available in this build" "$work/history.out"; then
        echo "FAIL: tarvex-cli.exe history list:"; cat "$work/history.out"; exit 1
    fi
    echo "tarvex-cli.exe: history is not available in this build"
else
    echo "== no tarvex-cli in this tree: its Windows check is skipped"
fi

echo "Windows stage: $(($(date +%s) - stage_start)) s"
