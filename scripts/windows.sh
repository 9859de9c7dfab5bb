#!/usr/bin/env bash
# Builds Event Loop for 64-bit Windows, as a portable zip, on Debian 12 (as
# root, or as a user with sudo): installs the cross-compiler, fetches
# Debian's sources of SDL2, SDL2_image, SDL2_mixer and libjpeg-turbo,
# cross-builds them once into a cache outside the checkout (keyed by their
# versions; EVENT_LOOP_CACHE moves it), builds the program with the
# `windows` preset and writes build/windows/event-loop-<version>-windows-x64.zip,
# whose path it prints last. With --deps it stops after the libraries and
# prints their folder; with --test it also runs the tests under Wine (label
# `windows`): the unit tests, and the end-to-end suite on Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/cross/sources.sh

ensure_packages cmake ninja-build dpkg-dev nasm libgtest-dev \
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
ensure_deb_src

packages=(libjpeg-turbo libsdl2 libsdl2-image libsdl2-mixer)
key="windows-x64"
for package in "${packages[@]}"; do
    key+="-$package-$(source_version "$package")"
done
cache="${EVENT_LOOP_CACHE:-${XDG_CACHE_HOME:-${HOME:-/var/tmp}/.cache}/event-loop}"
deps="$cache/${key//:/_}"
toolchain="$PWD/cmake/mingw-w64.cmake"

# One library from its Debian source: configured, built and installed into
# the prefix, static, with what we do not use left out.
build_library() {
    local package=$1 work=$2 prefix=$3 start=$SECONDS
    shift 3
    fetch_source "$package" "$work"
    cmake -S "$work/$package" -B "$work/$package-build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DEVENT_LOOP_DEPS="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF "$@" >"$work/$package.log" 2>&1 &&
        cmake --build "$work/$package-build" >>"$work/$package.log" 2>&1 &&
        cmake --install "$work/$package-build" >>"$work/$package.log" 2>&1 ||
        { tail -40 "$work/$package.log" >&2; echo "$0: building $package failed" >&2; exit 1; }
    echo "built $package in $((SECONDS - start)) s"
}

if [[ ! -d "$deps" ]]; then
    echo "Cross-building ${packages[*]} into $deps"
    mkdir -p "$cache"
    work=$(mktemp -d "$cache/.build.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    prefix="$work/prefix"
    build_library libjpeg-turbo "$work" "$prefix" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF
    build_library libsdl2 "$work" "$prefix" \
        -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
    build_library libsdl2-image "$work" "$prefix" \
        -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_SAMPLES=OFF \
        -DSDL2IMAGE_BACKEND_STB=OFF -DSDL2IMAGE_BACKEND_WIC=OFF -DSDL2IMAGE_JPG=ON \
        -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JXL=OFF \
        -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNG=OFF -DSDL2IMAGE_PNM=OFF \
        -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_TIF=OFF \
        -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF
    build_library libsdl2-mixer "$work" "$prefix" \
        -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_SAMPLES=OFF \
        -DSDL2MIXER_WAVE=ON -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
        -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_OGG=OFF -DSDL2MIXER_OPUS=OFF \
        -DSDL2MIXER_WAVPACK=OFF
    # The licences of what goes into the program.
    mkdir -p "$prefix/licences"
    cp "$work/libjpeg-turbo/LICENSE.md" "$prefix/licences/libjpeg-turbo.txt"
    cp "$work/libsdl2/LICENSE.txt" "$prefix/licences/SDL2.txt"
    cp "$work/libsdl2-image/LICENSE.txt" "$prefix/licences/SDL2_image.txt"
    cp "$work/libsdl2-mixer/LICENSE.txt" "$prefix/licences/SDL2_mixer.txt"
    cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$prefix/licences/mingw-w64-and-winpthreads.txt"
    cp /usr/share/doc/gcc-mingw-w64-base/copyright "$prefix/licences/gcc-runtime.txt"
    mv "$prefix" "$deps"
fi
if [[ "${1:-}" == "--deps" ]]; then
    echo "$deps"
    exit 0
fi

export EVENT_LOOP_DEPS="$deps"
cmake --workflow --preset windows
cmake --build build/windows --target package-zip >/dev/null
if [[ "${1:-}" == "--test" ]]; then
    ensure_packages wine wine64 xvfb xauth libx11-dev libxtst-dev libgtest-dev
    # The unit tests' Wine prefix (the windows test preset's), made anew.
    rm -rf build/windows/wine
    WINEPREFIX="$PWD/build/windows/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        wineboot -i >/dev/null 2>&1
    WINEPREFIX="$PWD/build/windows/wine" wineserver -w
    ctest --preset windows
    # The end-to-end suite is the ci build's, run with Wine as the launcher.
    if [[ ! -x build/ci/tests/e2e-tests ]]; then
        cmake --preset ci >/dev/null
        cmake --build --preset ci --target e2e-tests
    fi
    ctest --preset windows-e2e
fi
ls "$PWD"/build/windows/event-loop-*-windows-x64.zip
