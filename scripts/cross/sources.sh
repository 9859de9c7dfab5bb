# Functions for building our libraries from Debian's own sources for another
# system; sourced by the scripts that cross-build (scripts/windows.sh).
#
# as_root COMMAND...     runs it as root: directly, through sudo, or says why not
# ensure_deb_src         adds a deb-src entry for Debian's archive when apt has none
# source_version PKG     the version of a source package apt would fetch
# fetch_source PKG DIR   unpacks that source package into DIR/PKG

as_root() {
    if [[ $(id -u) -eq 0 ]]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        echo "$0: this needs root: run it as root, or install sudo and add yourself to" \
             "the sudo group (as root: apt-get install sudo && adduser $(id -un) sudo)" >&2
        exit 1
    fi
}

# The Debian packages named, installed when missing.
ensure_packages() {
    local missing=() package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    if [[ ${#missing[@]} -gt 0 ]]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get update
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}

ensure_deb_src() {
    if apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -q '^Sources$'; then
        return
    fi
    local entry=/etc/apt/sources.list.d/event-loop-deb-src.sources
    echo "apt has no deb-src entry: adding $entry for Debian's sources"
    as_root tee "$entry" >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    as_root apt-get update
}

source_version() {
    apt-cache showsrc "$1" | awk '/^Version:/ { print $2; exit }'
}

fetch_source() {
    local package=$1 into=$2
    mkdir -p "$into/download"
    (cd "$into/download" && apt-get source --download-only "$package=$(source_version "$package")" >/dev/null 2>&1) ||
        { echo "$0: cannot fetch Debian's source of $package" >&2; exit 1; }
    rm -rf "$into/$package"
    dpkg-source --no-check -x "$into/download/${package}_"*.dsc "$into/$package" >/dev/null
}
