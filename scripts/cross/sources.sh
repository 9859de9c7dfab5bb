# Functions for building our libraries from Debian's own sources for another
# system; sourced by the scripts that cross-build (scripts/windows.sh,
# scripts/web.sh).
#
# (and what scripts/lib/apt.sh has: ensure_packages, ensure_deb_src, as_root)
# source_version PKG     the version of a source package apt would fetch
# fetch_source PKG DIR   unpacks that source package into DIR/PKG
# cross_packages         the libraries to build, as Debian names their sources: set
#                        by the caller (SDL_image only where the tests need it)
# cache_root             the folder of the caches (EVENT_LOOP_CACHE moves it)
# library_cache TARGET   the cache folder of TARGET's libraries, keyed by their versions
# ensure_libraries DIR TOOLCHAIN [CMAKE_ARG...]
#                        builds those libraries, static, into DIR
#                        unless they are there; a caller's add_to_libraries DIR,
#                        if defined, adds what else belongs with them
# link_libraries NAME DIR
#                        points build/deps/NAME, where the presets look, at DIR

source "$(dirname "${BASH_SOURCE[0]}")/../lib/apt.sh"

source_version() {
    apt-cache showsrc "$1" | awk '/^Version:/ { print $2; exit }'
}

fetch_source() {
    local package=$1 into=$2
    mkdir -p "$into/download"
    (cd "$into/download" && apt-get source --download-only "$package=$(source_version "$package")" \
        >"$into/$package-fetch.log" 2>&1) ||
        { cat "$into/$package-fetch.log" >&2; echo "$0: cannot fetch Debian's source of $package" >&2; exit 1; }
    rm -rf "$into/$package"
    dpkg-source --no-check -x "$into/download/${package}_"*.dsc "$into/$package" >/dev/null
}

# The libraries the program links, as Debian names their sources; a caller
# whose tests compare the program's decoding with SDL_image's adds
# libsdl2-image.
cross_packages=(libjpeg-turbo libsdl2 libsdl2-mixer)

has_package() {
    local package
    for package in "${cross_packages[@]}"; do [[ $package == "$1" ]] && return 0; done
    return 1
}

# Raised whenever what build_libraries leaves in a cache folder changes, so
# that an older folder is not taken for a new one.
cache_layout=3

cache_root() {
    echo "${EVENT_LOOP_CACHE:-${XDG_CACHE_HOME:-${HOME:-/var/tmp}/.cache}/event-loop}"
}

library_cache() {
    local key="$1-layout$cache_layout" package
    for package in "${cross_packages[@]}"; do
        key+="-$package-$(source_version "$package")"
    done
    echo "$(cache_root)/${key//:/_}"
}

# One library from its Debian source: configured with the toolchain, finding
# what is already built in the prefix, built and installed there, static.
# The names of its sources that it keeps (in its messages of failed checks)
# are taken from the build's folder, which is made afresh each time: they
# are written from it, so that the library is the same wherever it is built.
build_library() {
    local package=$1 work=$2 prefix=$3 toolchain=$4 start=$SECONDS
    shift 4
    fetch_source "$package" "$work"
    CFLAGS="-ffile-prefix-map=$work/=" CXXFLAGS="-ffile-prefix-map=$work/=" \
    cmake -S "$work/$package" -B "$work/$package-build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_FIND_ROOT_PATH="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF "$@" >"$work/$package.log" 2>&1 &&
        cmake --build "$work/$package-build" >>"$work/$package.log" 2>&1 &&
        cmake --install "$work/$package-build" >>"$work/$package.log" 2>&1 ||
        { tail -40 "$work/$package.log" >&2; echo "$0: building $package failed" >&2; exit 1; }
    echo "built $package in $((SECONDS - start)) s"
}

# SDL_image, where it is built, decodes JPEGs with libjpeg-turbo, as the
# program does; SDL_mixer reads WAV. The rest is left out. The
# folder appears whole, or not at all, with the licences of what goes into
# the program in DIR/licences. One build at a time: a second waits for the
# first and takes its result.
ensure_libraries() {
    local deps=$1
    [[ -d "$deps" ]] && return
    mkdir -p "$(dirname "$deps")"
    exec 9>"$deps.lock"
    flock 9
    if [[ ! -d "$deps" ]]; then
        build_libraries "$@"
    fi
    exec 9>&-
}

build_libraries() {
    local deps=$1 toolchain=$2
    shift 2
    echo "Building ${cross_packages[*]} into $deps"
    local work
    work=$(mktemp -d "$(dirname "$deps")/.build.XXXXXX")
    # shellcheck disable=SC2064 # the folder is known now
    trap "rm -rf '$work'" EXIT
    local prefix="$work/prefix"
    build_library libjpeg-turbo "$work" "$prefix" "$toolchain" "$@" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF
    build_library libsdl2 "$work" "$prefix" "$toolchain" "$@" \
        -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
    has_package libsdl2-image && build_library libsdl2-image "$work" "$prefix" "$toolchain" "$@" \
        -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_SAMPLES=OFF \
        -DSDL2IMAGE_BACKEND_STB=OFF -DSDL2IMAGE_BACKEND_WIC=OFF -DSDL2IMAGE_JPG=ON \
        -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JXL=OFF \
        -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNG=OFF -DSDL2IMAGE_PNM=OFF \
        -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_TIF=OFF \
        -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF
    build_library libsdl2-mixer "$work" "$prefix" "$toolchain" "$@" \
        -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_SAMPLES=OFF \
        -DSDL2MIXER_WAVE=ON -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
        -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_OGG=OFF -DSDL2MIXER_OPUS=OFF \
        -DSDL2MIXER_WAVPACK=OFF
    mkdir -p "$prefix/licences"
    # libjpeg-turbo's licence refers to the IJG's terms in README.ijg, which
    # must travel with the program: both in one file.
    { cat "$work/libjpeg-turbo/LICENSE.md"
      printf '\n\nThe IJG License, from README.ijg\n================================\n\n'
      sed -n '/^LEGAL ISSUES$/,/^REFERENCES$/p' "$work/libjpeg-turbo/README.ijg" | sed '$d'
    } >"$prefix/licences/libjpeg-turbo.txt"
    cp "$work/libsdl2/LICENSE.txt" "$prefix/licences/SDL2.txt"
    if has_package libsdl2-image; then
        cp "$work/libsdl2-image/LICENSE.txt" "$prefix/licences/SDL2_image.txt"
    fi
    cp "$work/libsdl2-mixer/LICENSE.txt" "$prefix/licences/SDL2_mixer.txt"
    if declare -F add_to_libraries >/dev/null; then
        add_to_libraries "$prefix"
    fi
    mv "$prefix" "$deps"
    rm -rf "$work"
}

# Points build/deps/NAME at the libraries in DIR, where the presets look for
# them, so that the presets also work by hand once this has run.
link_libraries() {
    mkdir -p build/deps
    ln -sfn "$2" "build/deps/$1"
}
