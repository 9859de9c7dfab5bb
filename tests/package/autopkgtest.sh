#!/usr/bin/env bash
# Runs the package's own test (debian/tests) against the package that
# build-and-lint.sh built, as Debian's CI runs it: with autopkgtest's null
# runner, which installs the package on this machine, with what its test
# depends on. Purges the package again afterwards. Needs root, and a
# machine where the package is not installed (one a user installed is left
# as it is): it skips, saying why, without either.
#
#     autopkgtest.sh SOURCE_DIR DEBS_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
debs=$2
if [[ $(id -u) -ne 0 ]]; then
    echo "autopkgtest: it installs the package, which needs root: skipped"
    exit 77
fi
shopt -s nullglob
found=("$debs"/event-loop_*.deb)
if [[ ${#found[@]} -ne 1 ]]; then
    echo "autopkgtest: not one event-loop package in $debs (${found[*]:-none}): the package" \
         "test builds it" >&2
    exit 1
fi
installed() {
    dpkg-query -W -f='${Status}' event-loop 2>/dev/null | grep -q "install ok installed"
}
if installed; then
    echo "autopkgtest: event-loop is installed on this machine already, and is left as it is:" \
         "skipped (apt-get purge event-loop, and it runs)"
    exit 77
fi
purge() {
    apt-get -o DPkg::Lock::Timeout=600 purge -y event-loop >/dev/null 2>&1 || true
    if installed; then
        echo "autopkgtest: event-loop is still installed after its purge" >&2
        exit 1
    fi
}
trap purge EXIT
autopkgtest "${found[0]}" "$source" -- null
