#!/bin/sh
# The package holds exactly what the install rules install (read from CMake's install manifest),
# under /usr, with the files every Tarvex install must have, and with the libraries it needs as
# dependencies.   Usage: sh tests/package/filelist.sh <build directory> <package.deb>
set -eu
build=$1
deb=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
sed "s|^$work/root||" "$build/install_manifest.txt" | sort >"$work/expected"
# The file list: regular files and links, without the leading "." of the archive's paths.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./|/|' | sort >"$work/packaged"

comm -23 "$work/expected" "$work/packaged" | while read -r f; do echo "FAIL: not packaged: $f"; done \
    >"$work/missing"
comm -13 "$work/expected" "$work/packaged" | while read -r f; do echo "FAIL: no install rule: $f"; done \
    >>"$work/missing"
[ -s "$work/missing" ] && { cat "$work/missing" >&2; failed=1; }

for must in /usr/bin/tarvex /usr/bin/tarvex-meter-sim \
            /usr/share/applications/tarvex.desktop \
            /usr/share/icons/hicolor/scalable/apps/tarvex.svg \
            /usr/lib/udev/rules.d/60-tarvex-meters.rules \
            /usr/share/man/man1/tarvex.1.gz /usr/share/man/man1/tarvex-meter-sim.1.gz \
            /usr/share/doc/tarvex/copyright /usr/share/doc/tarvex/changelog.gz; do
    grep -qx "$must" "$work/packaged" || fail "missing $must"
done
grep -v '^/usr/' "$work/packaged" | while read -r f; do echo "FAIL: outside /usr: $f"; done >&2
grep -qv '^/usr/' "$work/packaged" && failed=1
# Every program has its man page.
grep '^/usr/bin/' "$work/packaged" | while read -r program; do
    grep -qx "/usr/share/man/man1/$(basename "$program").1.gz" "$work/packaged" ||
        echo "FAIL: no man page for $program"
done >"$work/manless"
[ -s "$work/manless" ] && { cat "$work/manless" >&2; failed=1; }

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libqt6widgets6 libqt6svg6; do
    echo "$depends" | grep -q "$library" || fail "Depends lacks $library: $depends"
done

[ "$failed" -eq 0 ] && echo "package file list: $(wc -l <"$work/packaged") files, as installed"
exit "$failed"
