#!/usr/bin/env bash
# Builds the Debian package the Debian way, from a copy of the source tree
# in a temporary folder, and runs lintian on what it made. Fails on any tag
# at all, even pedantic or informational ones, and prints them. Then builds
# it again, from a copy in a folder of another length, a few seconds later,
# with another time zone, locale and umask (and without its tests, which
# put nothing in the package): the packages must be the same bytes, or the
# difference is named. The packages go to KEEP_DIR, when it is given, for
# the autopkgtest.
#
#     build-and-lint.sh SOURCE_DIR [KEEP_DIR]
set -euo pipefail
source=$(cd "$1" && pwd)
keep=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "${BASH_SOURCE[0]}")/copy-tree.sh"

# build TREE OPTIONS: the package of that copy, beside it.
build() {
    if ! (cd "$1" && DEB_BUILD_OPTIONS="parallel=$(nproc) $2" dpkg-buildpackage -us -uc -b \
              >"$1.log" 2>&1); then
        tail -50 "$1.log"
        echo "dpkg-buildpackage failed in $1" >&2
        exit 1
    fi
}

copy_tree "$source" "$work/event-loop"
(umask 0022 && TZ=UTC LC_ALL=C.UTF-8 build "$work/event-loop" "")
cd "$work"
ls -- *.deb
# Tags come on standard output; standard error has lintian's own remarks
# (such as that it is running as root).
status=0
tags=$(TMPDIR="$work" lintian --pedantic --display-info --display-experimental --no-cfg -- *.changes \
    2>"$work/lintian.log") || status=$?
if [[ $status -gt 1 ]]; then
    cat "$work/lintian.log"
    echo "lintian did not run" >&2
    exit 1
fi
if [[ -n "$tags" ]]; then
    echo "$tags"
    echo "lintian has something to say about the package" >&2
    exit 1
fi
echo "lintian: no tags"

again="$work/again/a-folder-of-another-length"
copy_tree "$source" "$again/event-loop"
sleep 2
(umask 0002 && TZ=Asia/Kathmandu LC_ALL=C build "$again/event-loop" nocheck)
different=0
for deb in *.deb; do
    if ! cmp -s "$deb" "$again/$deb"; then
        different=1
        echo "$deb: built again, it is not the same bytes:"
        for side in first second; do
            mkdir -p "$work/$side"
            dpkg-deb -R "$([[ $side == first ]] && echo "$deb" || echo "$again/$deb")" "$work/$side/${deb%.deb}"
            dpkg-deb -c "$([[ $side == first ]] && echo "$deb" || echo "$again/$deb")" >"$work/$side/${deb%.deb}.list"
        done
        diff "$work/first/${deb%.deb}.list" "$work/second/${deb%.deb}.list" || true
        diff -r "$work/first/${deb%.deb}" "$work/second/${deb%.deb}" || true
    fi
done
[[ $different -eq 0 ]] || { echo "the package is not reproducible" >&2; exit 1; }
echo "reproducible: $(ls -- *.deb | tr '\n' ' ')built twice are the same bytes"
if [[ -n "$keep" ]]; then
    mkdir -p "$keep"
    rm -f "$keep"/*.deb
    cp -- *.deb "$keep/"
fi
