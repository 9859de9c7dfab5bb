#!/usr/bin/env bash
# The program's build, without its tests, needs none of the packages only
# the tests use (debian/control marks them <!nocheck>): it configures with
# CMake told never to find them. With the tests, the same configure fails
# on them, so that the first result means something.
set -euo pipefail
source=$1
cmake=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
never=(-DCMAKE_DISABLE_FIND_PACKAGE_SDL2_image=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
       -DCMAKE_DISABLE_FIND_PACKAGE_X11=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
if ! "$cmake" -S "$source" -B "$work/without" -G Ninja -DEVENT_LOOP_BUILD_TESTS=OFF "${never[@]}" \
    >"$work/without.log" 2>&1; then
    cat "$work/without.log"
    echo "without its tests, the build still looks for a package only the tests use" >&2
    exit 1
fi
if "$cmake" -S "$source" -B "$work/with" -G Ninja "${never[@]}" >"$work/with.log" 2>&1; then
    echo "with its tests, the build configured without their packages: the check proves nothing" >&2
    exit 1
fi
grep -q CMAKE_DISABLE_FIND_PACKAGE_ "$work/with.log" || { cat "$work/with.log"; exit 1; }
echo "without its tests, the build needs no package that only the tests use"
