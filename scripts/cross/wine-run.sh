#!/bin/sh
# Runs a Windows program built here (or one of Wine's own, such as wineboot)
# under Wine, quietly, in the Wine prefix WINEPREFIX names (the test
# presets name one in the build folder). Every use of Wine goes through
# this file: the build's tests, the scripts and the end-to-end harness.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine turns Unix file names into Windows' Unicode ones through the locale's
# character set: in the C locale a folder named "Zoë" would not be itself.
case "${LC_ALL:-${LC_CTYPE:-${LANG:-}}}" in
*UTF-8* | *utf8* | *UTF8* | *utf-8*) ;;
*) export LC_ALL=C.UTF-8 ;;
esac
# Without Debian's preloader, a start now and then fails at once and
# silently (scripts/windows.sh says why).
if [ ! -x /usr/lib/wine/wine64-preloader ]; then
    echo "wine-run.sh: wine64-preloader is not installed (bash scripts/install-deps.sh --tests installs it)" >&2
    exit 2
fi
exec wine "$@"
