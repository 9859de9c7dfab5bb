#!/bin/sh
# Starts a headless sway (no GPU, no input devices, one output), as the
# end-to-end tests and scripts/fps.sh run it: as the user "nobody", since
# sway refuses root, from a copy of this file that user can read.
#   headless-sway.sh RUNTIME_DIR HOME WIDTHxHEIGHT floating|tiled
# RUNTIME_DIR is sway's XDG_RUNTIME_DIR (mode 700, that user's), where its
# sockets appear; "floating" keeps the program's window at its own size,
# "tiled" lets sway give it the whole output.
set -eu
config="$1/sway.conf"
{
    echo "output HEADLESS-1 resolution $3"
    echo "default_border none"
    echo "default_floating_border none"
    if [ "$4" = floating ]; then
        echo 'for_window [title="Event Loop"] floating enable'
    fi
} >"$config"
unset DISPLAY WAYLAND_DISPLAY
export HOME="$2" XDG_RUNTIME_DIR="$1" WLR_BACKENDS=headless WLR_RENDERER=pixman \
    WLR_LIBINPUT_NO_DEVICES=1
exec sway -c "$config"
