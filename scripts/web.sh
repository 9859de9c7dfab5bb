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
#   --test   then runs the tests in headless Chromium (label `web`), some of
#            them behind Debian's Apache (apache2-bin) and nginx, whose
#            package is unpacked into the cache (not installed: that would
#            start a server on port 80) and linked as build/deps/nginx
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

# Debian's nginx, unpacked once per version.
ensure_nginx() {
    ensure_packages libc6 libcrypt1 libpcre2-8-0 libssl3 zlib1g
    local version
    version=$(apt-cache policy nginx | sed -n 's/^ *Candidate: //p')
    if [[ -z "$version" || "$version" == "(none)" ]]; then
        as_root "${APT_GET[@]}" update
        version=$(apt-cache policy nginx | sed -n 's/^ *Candidate: //p')
    fi
    local folder
    folder="$(cache_root)/nginx-${version//:/_}"
    if [[ ! -x "$folder/usr/sbin/nginx" ]]; then
        local work
        work=$(mktemp -d)
        (cd "$work" && apt-get download "nginx=$version" >"$work/download.log" 2>&1) ||
            { cat "$work/download.log" >&2; echo "$0: cannot fetch Debian's nginx $version" >&2; exit 1; }
        mkdir -p "$folder.part"
        dpkg-deb -x "$work"/nginx_*.deb "$folder.part"
        rm -rf "$work" "$folder"
        mv "$folder.part" "$folder"
    fi
    link_libraries nginx "$folder"
}

cmake --workflow --preset web
case "${1:-}" in
--test)
    export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
    # Apache's server alone starts nothing, as nginx's package would.
    ensure_packages chromium python3 python3-websockets imagemagick apache2-bin
    ensure_nginx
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
echo "The site is in build/web/. A page opened from disk cannot load its files: serve it," \
     "as bash scripts/web.sh --serve does, and open http://127.0.0.1:8000/"
