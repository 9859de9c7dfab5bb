#!/bin/sh
# Runs a Windows program built here (or one of Wine's own, such as wineboot)
# under Wine, quietly, in the Wine prefix WINEPREFIX names (the test
# presets name one in the build folder). Every use of Wine goes through
# this file: the build's tests, the scripts and the end-to-end harness.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
