#!/usr/bin/env bash
# Takes docs/screenshot.png from the real program in a virtual X server:
# the sprite after a few key presses, cut across the right and bottom edges.
# Needs Xvfb, xdotool and ImageMagick; builds the release preset first.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --workflow --preset release >/dev/null

display=":$((RANDOM % 400 + 100))"
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$program" 2>/dev/null; wait "$program" 2>/dev/null; kill "$xvfb" 2>/dev/null || true' EXIT
sleep 1
export DISPLAY="$display" SDL_AUDIODRIVER=dummy

(cd assets && exec ../build/release/event-loop) &
program=$!
window=$(xdotool search --sync --name '^Event Loop$' | head -1)
sleep 0.5
xdotool windowfocus --sync "$window"
# Seven Lefts and five Ups put the sprite at (570, 430): cut in four pieces.
xdotool key --delay 30 Left Left Left Left Left Left Left Up Up Up Up Up
sleep 0.5
import -window "$window" docs/screenshot.png
echo "wrote docs/screenshot.png"
