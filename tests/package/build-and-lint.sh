#!/usr/bin/env bash
# Builds the Debian package the Debian way, from a copy of the source tree
# in a temporary folder, and runs lintian on what it made. Fails on any tag
# at all, even pedantic or informational ones, and prints them.
set -euo pipefail
source=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The files of the tree, as a clean clone would have them.
mkdir "$work/event-loop"
if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$source" ls-files -z -co --exclude-standard |
        (cd "$source" && xargs -0 cp --parents -t "$work/event-loop")
else
    tar -C "$source" --exclude=./build -cf - . | tar -C "$work/event-loop" -xf -
fi

cd "$work/event-loop"
if ! DEB_BUILD_OPTIONS="parallel=$(nproc)" dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1; then
    tail -50 "$work/build.log"
    echo "dpkg-buildpackage failed" >&2
    exit 1
fi
cd "$work"
ls -- *.deb
# Tags come on standard output; standard error has lintian's own remarks
# (such as that it is running as root).
status=0
tags=$(lintian --pedantic --display-info --display-experimental --no-cfg -- *.changes \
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
