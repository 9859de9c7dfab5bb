#!/usr/bin/env bash
# Installs the Debian 12 packages the demo needs to build and run; with
# --tests also those its tests, benchmark and packaging need.
# Packages already present are not installed again. Installing needs root:
# run it as root, or as a user who may use sudo (scripts/lib/apt.sh).
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config
          libsdl2-dev libsdl2-mixer-dev libjpeg-dev)
if [[ "${1:-}" == "--tests" ]]; then
    # SDL2_image: the tests make pictures with it and compare its decoding
    # with the program's.
    packages+=(libsdl2-image-dev libgtest-dev libbenchmark-dev
               # the second compiler, its sanitizer runtime, and the style checks
               clang libclang-rt-14-dev clang-tidy clang-format
               # the end-to-end tests under X11 and under Wayland
               xvfb xauth libx11-dev libxtst-dev sway grim wtype
               # the install and package tests
               desktop-file-utils dpkg-dev debhelper lintian appstream autopkgtest man-db file
               # the Windows build and its tests under Wine (the preloader:
               # scripts/windows.sh says why)
               nasm gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
               mingw-w64-x86-64-dev wine wine64 wine64-preloader python3-pefile
               # the web build and its tests in headless Chromium
               emscripten nodejs chromium python3 python3-websockets imagemagick)
fi

source "$(dirname "$0")/lib/apt.sh"
ensure_packages "${packages[@]}"
if [[ "${1:-}" == "--tests" ]]; then
    # The Windows and web builds take their libraries' sources from Debian's
    # source packages.
    ensure_deb_src
fi
