#!/usr/bin/env bash
# Installs the Debian 12 packages the demo needs to build and run; with
# --tests also those its tests, benchmark and packaging need.
# Packages already present are not installed again. Installing needs root:
# run it as root, or as a user who may use sudo.
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config
          libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libjpeg-dev)
if [[ "${1:-}" == "--tests" ]]; then
    packages+=(libgtest-dev libbenchmark-dev
               # the second compiler, its sanitizer runtime, and the style checks
               clang libclang-rt-14-dev clang-tidy clang-format
               # the end-to-end tests under X11 and under Wayland
               xvfb xauth libx11-dev libxtst-dev sway grim wtype
               # the install and package tests
               desktop-file-utils dpkg-dev debhelper lintian appstream man-db file
               # the Windows build and its tests under Wine
               nasm gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
               mingw-w64-x86-64-dev wine wine64 python3-pefile
               # the web build and its tests in headless Chromium
               emscripten nodejs chromium python3 python3-websockets imagemagick)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
install_missing() {
    as_root=()
    if [[ $(id -u) -ne 0 ]]; then
        if ! command -v sudo >/dev/null; then
            echo "$0: these Debian packages are missing: ${missing[*]}" >&2
            echo "$0: installing them needs root: run this as root, or install sudo and" \
                 "add yourself to the sudo group (as root: apt-get install sudo &&" \
                 "adduser $(id -un) sudo, then log in again)" >&2
            exit 1
        fi
        as_root=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    "${as_root[@]}" apt-get update
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${missing[@]}"
}
if [[ ${#missing[@]} -gt 0 ]]; then
    install_missing
fi
if [[ "${1:-}" == "--tests" ]]; then
    # The Windows and web builds take their libraries' sources from Debian's
    # source packages.
    source "$(dirname "$0")/cross/sources.sh"
    ensure_deb_src
fi
