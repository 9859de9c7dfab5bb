#!/bin/sh
# Runs a Windows program built here under Wine, quietly, in the Wine prefix
# WINEPREFIX names (the test presets name one in the build folder).
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
