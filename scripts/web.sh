#!/usr/bin/env bash
# Builds Event Loop for the web, as a static site, on Debian 12 (as root, or
# as a user with sudo): installs emscripten, fetches Debian's sources of
# SDL2, SDL2_mixer and libjpeg-turbo, builds them once into a
# cache outside the checkout (keyed by their versions and emscripten's;
# EVENT_LOOP_CACHE moves it) and links them as build/deps/web, where the
# `web` preset looks (so that the preset then works by hand), then builds
# the program with that preset into build/web: index.html and the files it
# loads.
#   --serve  then serves the site on http://127.0.0.1:8000/ (or the port given),
#            compressed, as a host should (scripts/lib/web_server.py)
#   --test   then runs the tests in headless Chromium (label `web`)
#   --bench  then measures the site's gzipped size and its time to the first
#            frame in headless Chromium (a number of loads, default 10)
#   --deps   stops after the libraries and prints their folder
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/cross/sources.sh

ensure_packages cmake ninja-build dpkg-dev emscripten nodejs
ensure_deb_src

# emcc finds its JavaScript parser among Debian's node modules.
export NODE_PATH=/usr/share/nodejs
# Built without SIMD (libjpeg-turbo's is x86 assembly), without SDL's
# joysticks, haptics and sensors, which a page does not use, and with SDL's
# own text conversions rather than the C library's iconv, whose tables for
# Asian encodings would be a quarter of the download. The cache key holds
# these options and the toolchain file, as well as the versions.
options=(-DWITH_SIMD=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_SENSOR=OFF -DSDL_HIDAPI=OFF
         -DSDL_SYSTEM_ICONV=OFF)
recipe=$( (printf '%s\n' "${options[@]}"; cat cmake/emscripten.cmake) | sha256sum | cut -c1-8)
deps=$(library_cache "web-emscripten-$(dpkg-query -W -f='${Version}' emscripten)-$recipe")
ensure_libraries "$deps" "$PWD/cmake/emscripten.cmake" "${options[@]}"
link_libraries web "$deps"
if [[ "${1:-}" == "--deps" ]]; then
    echo "$deps"
    exit 0
fi

cmake --workflow --preset web
case "${1:-}" in
--test)
    export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
    ensure_packages chromium python3 python3-websockets imagemagick
    ctest --preset web
    # The benchmark, briefly, so that it keeps working.
    /usr/bin/python3 bench/web_start.py build/web 2
    ;;
--bench)
    ensure_packages chromium python3 python3-websockets
    /usr/bin/python3 bench/web_start.py build/web "${2:-10}"
    ;;
--serve)
    exec /usr/bin/python3 scripts/lib/web_server.py "${2:-8000}" build/web
    ;;
esac
echo "$PWD/build/web/index.html"
