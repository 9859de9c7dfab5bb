#!/usr/bin/env bash
# Builds Event Loop for 64-bit Windows, as a portable zip, on Debian 12 (as
# root, or as a user with sudo): installs the cross-compiler, fetches
# Debian's sources of SDL2, SDL2_mixer, libjpeg-turbo and (for the tests)
# SDL2_image, cross-builds them once into a cache outside the checkout (keyed by their
# versions; EVENT_LOOP_CACHE moves it) and links them as build/deps/windows-x64,
# where the `windows` preset looks (so that the preset then works by hand),
# builds the program with that preset and writes
# build/windows/event-loop-<version>-windows-x64.zip, whose path it prints
# last. With --deps it stops after the libraries and prints their folder; with --test it also runs the tests under Wine (label
# `windows`): the unit tests, and the end-to-end suite on Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/cross/sources.sh

ensure_packages cmake ninja-build dpkg-dev nasm libgtest-dev python3 \
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
ensure_deb_src

# The unit tests under Wine compare the program's decoding with SDL_image's.
cross_packages=(libjpeg-turbo libsdl2 libsdl2-image libsdl2-mixer)
deps=$(library_cache windows-x64)
# What else goes into the program: the MinGW-w64 runtime and winpthreads.
add_to_libraries() {
    cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$1/licences/mingw-w64-and-winpthreads.txt"
    cp /usr/share/doc/gcc-mingw-w64-base/copyright "$1/licences/gcc-runtime.txt"
}
ensure_libraries "$deps" "$PWD/cmake/mingw-w64.cmake"
link_libraries windows-x64 "$deps"
if [[ "${1:-}" == "--deps" ]]; then
    echo "$deps"
    exit 0
fi

cmake --workflow --preset windows
if [[ "${1:-}" == "--test" ]]; then
    # Wine makes a folder for its server in TMPDIR (wine-XXXXXX), and may
    # leave it there: the tests get a TMPDIR of their own, removed after.
    wineTmp=$(mktemp -d)
    chmod 0755 "$wineTmp"
    trap 'rm -rf "$wineTmp"' EXIT
    export TMPDIR=$wineTmp
    # wine64-preloader keeps the addresses Windows programs expect free
    # before Linux lays a process out at random: without it, a Wine start
    # now and then ends at once ("failed to map the shared user data"),
    # silently under WINEDEBUG=-all.
    ensure_packages wine wine64 wine64-preloader xvfb xauth libx11-dev libxtst-dev libgtest-dev \
        python3-pefile imagemagick
    # The unit tests' template Wine prefix (the windows test preset's), made
    # anew. Each test runs in a copy of its own with a Wine server of its
    # own, whose start and end are most of its time: two tests per core.
    rm -rf build/windows/wine build/windows/wine-copies
    WINEPREFIX="$PWD/build/windows/wine" scripts/cross/wine-run.sh wineboot -i >/dev/null 2>&1
    WINEPREFIX="$PWD/build/windows/wine" wineserver -w
    ctest --preset windows -j "$((2 * $(nproc)))"
    # The end-to-end suite is the ci build's, run with Wine as the launcher.
    if [[ ! -x build/ci/tests/e2e-tests ]]; then
        cmake --preset ci >/dev/null
        cmake --build --preset ci --target e2e-tests
    fi
    # Wine waits on itself most of the time: two tests per core.
    ctest --preset windows-e2e -j "$((2 * $(nproc)))"
fi
ls "$PWD"/build/windows/event-loop-*-windows-x64.zip
