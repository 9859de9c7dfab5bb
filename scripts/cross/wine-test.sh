#!/bin/sh
# Runs one Windows test program under Wine in a prefix of its own, as the
# end-to-end harness does: a copy of the template prefix that
# EVENT_LOOP_WINE_TEMPLATE names (the windows test preset's), made beside
# it so that its files can be hard links, with a Wine server of its own,
# which is stopped and waited for before the copy goes. No two tests share
# a server, and none starts in a prefix whose server is still ending.
# The build's tests use it as their cross-compiling emulator.
set -eu
template=${EVENT_LOOP_WINE_TEMPLATE:-}
if [ -z "$template" ] || [ ! -f "$template/system.reg" ]; then
    echo "wine-test.sh: EVENT_LOOP_WINE_TEMPLATE names no Wine prefix (scripts/windows.sh makes it)" >&2
    exit 2
fi
mkdir -p "$template-copies"
prefix=$(mktemp -d "$template-copies/XXXXXX")
stop() {
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX=$prefix wineserver -w >/dev/null 2>&1 || true
    rm -rf "$prefix"
}
trap 'stop; exit 143' TERM INT HUP
cp -al "$template/." "$prefix/" 2>/dev/null || cp -a "$template/." "$prefix/"
# The server rewrites the registry's files: each copy has its own.
for registry in "$template"/*.reg; do
    rm -f "$prefix/${registry##*/}"
    cp "$registry" "$prefix/"
done
status=0
WINEPREFIX=$prefix "$(dirname "$0")/wine-run.sh" "$@" || status=$?
stop
if [ "$status" -ne 0 ]; then
    echo "wine-test.sh: $1 under Wine ended with status $status" >&2
fi
exit "$status"
