#!/bin/sh
# The two packages hold exactly what the install rules install for their components (read from
# CMake's install manifests), under /usr, with the files each must have, the libraries they need
# as dependencies, and no Qt in tarvex-cli; the window program's desktop entry and AppStream
# file validate.
# Usage: sh tests/package/filelist.sh <build directory> <tarvex.deb> <tarvex-cli.deb>
set -eu
build=$1
gui=$2
cli=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# $1 component: what its install rules install, as paths under /usr.
installed() {
    DESTDIR="$work/$1-install" cmake --install "$build" --prefix /usr --component "$1" >/dev/null
    sed "s|^$work/$1-install||" "$build/install_manifest_$1.txt" | sort
}
# $1 package: its regular files and links, without the leading "." of the archive's paths.
packaged() {
    dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./|/|' | sort
}

# A rule without a component would be in neither package.
DESTDIR="$work/all" cmake --install "$build" --prefix /usr >/dev/null
sed "s|^$work/all||" "$build/install_manifest.txt" | sort >"$work/all.expected"

for component in gui cli; do
    if [ "$component" = gui ]; then deb=$gui name=tarvex; else deb=$cli name=tarvex-cli; fi
    [ "$(dpkg-deb -f "$deb" Package)" = "$name" ] || fail "$deb is not the package $name"
    installed "$component" >"$work/$component.expected"
    packaged "$deb" >"$work/$component.packaged"
    comm -23 "$work/$component.expected" "$work/$component.packaged" |
        while read -r f; do echo "FAIL: $name: not packaged: $f"; done >"$work/missing"
    comm -13 "$work/$component.expected" "$work/$component.packaged" |
        while read -r f; do echo "FAIL: $name: no install rule: $f"; done >>"$work/missing"
    grep -v '^/usr/' "$work/$component.packaged" |
        while read -r f; do echo "FAIL: $name: outside /usr: $f"; done >>"$work/missing"
    # Every program has its man page in its own package.
    grep '^/usr/bin/' "$work/$component.packaged" | while read -r program; do
        grep -qx "/usr/share/man/man1/$(basename "$program").1.gz" "$work/$component.packaged" ||
            echo "FAIL: $name: no man page for $program"
    done >>"$work/missing"
    [ -s "$work/missing" ] && { cat "$work/missing" >&2; failed=1; }
    # Debian policy: each package's own copyright and changelog.
    for must in /usr/share/doc/$name/copyright /usr/share/doc/$name/changelog.gz; do
        grep -qx "$must" "$work/$component.packaged" || fail "$name: missing $must"
    done
    # A summary of its own, and an extended description below it.
    dpkg-deb -f "$deb" Description >"$work/$component.description"
    [ "$(wc -l <"$work/$component.description")" -ge 2 ] ||
        fail "$name: no extended description"
    dpkg-deb -x "$deb" "$work/$component-root"
done

sort -m "$work/gui.packaged" "$work/cli.packaged" >"$work/both.packaged"
comm -23 "$work/all.expected" "$work/both.packaged" |
    while read -r f; do echo "FAIL: in neither package: $f"; done >"$work/split"
comm -12 "$work/gui.packaged" "$work/cli.packaged" |
    while read -r f; do echo "FAIL: in both packages: $f"; done >>"$work/split"
[ -s "$work/split" ] && { cat "$work/split" >&2; failed=1; }
[ "$(head -n 1 "$work/gui.description")" != "$(head -n 1 "$work/cli.description")" ] ||
    fail "both packages have the summary $(head -n 1 "$work/gui.description")"

for must in /usr/bin/tarvex /usr/share/applications/tarvex.desktop \
            /usr/share/icons/hicolor/scalable/apps/tarvex.svg \
            /usr/share/metainfo/io.github.tarvex.Tarvex.metainfo.xml \
            /usr/share/man/man1/tarvex.1.gz; do
    grep -qx "$must" "$work/gui.packaged" || fail "tarvex: missing $must"
done
for must in /usr/bin/tarvex-cli /usr/bin/tarvex-meter-sim \
            /usr/lib/udev/rules.d/60-tarvex-meters.rules \
            /usr/share/man/man1/tarvex-cli.1.gz /usr/share/man/man1/tarvex-meter-sim.1.gz \
            /usr/share/bash-completion/completions/tarvex-cli \
            /usr/share/doc/tarvex-cli/tarvex-cli.schema.json; do
    grep -qx "$must" "$work/cli.packaged" || fail "tarvex-cli: missing $must"
done

version=$(dpkg-deb -f "$cli" Version)
depends=$(dpkg-deb -f "$gui" Depends)
for library in libc6 libstdc++6 libqt6widgets6 libqt6svg6 "tarvex-cli (= $version)"; do
    echo "$depends" | grep -qF "$library" || fail "tarvex: Depends lacks $library: $depends"
done
depends=$(dpkg-deb -f "$cli" Depends)
for library in libc6 libstdc++6; do
    echo "$depends" | grep -qF "$library" || fail "tarvex-cli: Depends lacks $library: $depends"
done
if echo "$depends" | grep -qi qt; then fail "tarvex-cli depends on Qt: $depends"; fi
# The libraries the programs load: Qt for the window program, none for tarvex-cli's.
ldd "$work/gui-root/usr/bin/tarvex" | grep -q 'libQt6Widgets' ||
    fail "tarvex loads no libQt6Widgets"
for program in tarvex-cli tarvex-meter-sim; do
    ldd "$work/cli-root/usr/bin/$program" >"$work/ldd"
    if grep -i 'libqt' "$work/ldd" >&2; then fail "$program loads Qt"; fi
    if grep 'not found' "$work/ldd" >&2; then fail "$program lacks libraries"; fi
done

# The AppStream file names the desktop entry and the program the package holds, and both
# validate.
metainfo="$work/gui-root/usr/share/metainfo/io.github.tarvex.Tarvex.metainfo.xml"
launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
[ -f "$work/gui-root/usr/share/applications/$launchable" ] ||
    fail "the AppStream file launches '$launchable', which the package lacks"
binary=$(sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' "$metainfo")
[ -x "$work/gui-root/usr/bin/$binary" ] ||
    fail "the AppStream file provides the program '$binary', which the package lacks"
echo "appstreamcli validate --no-net --pedantic:"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate"
desktop-file-validate "$work/gui-root/usr/share/applications/tarvex.desktop" >&2 ||
    fail "desktop-file-validate"

[ "$failed" -eq 0 ] && echo "package file lists: tarvex $(wc -l <"$work/gui.packaged") files," \
    "tarvex-cli $(wc -l <"$work/cli.packaged") files, as installed"
exit "$failed"
