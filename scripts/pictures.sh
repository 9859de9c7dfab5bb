#!/usr/bin/env bash
# Makes the README's pictures from real frames of the program in a virtual X
# server: docs/start.png, the window as it opens, docs/wrap.gif, the sprite
# moving left across the window's edge, up into the corner and back, and
# docs/screenshot.png, the frame in the corner.
# Installs what it needs (Xvfb, xdotool, ImageMagick) when it can; builds
# the release preset first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/lib/apt.sh
ensure_packages xvfb xdotool imagemagick
cmake --workflow --preset release >/dev/null

frames=$(mktemp -d)
display=":$((RANDOM % 400 + 100))"
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$program" 2>/dev/null; wait "$program" 2>/dev/null; kill "$xvfb" 2>/dev/null || true; rm -rf "$frames"' EXIT
sleep 1
export DISPLAY="$display" SDL_AUDIODRIVER=dummy

(cd assets && exec ../build/release/event-loop) &
program=$!
window=$(xdotool search --sync --name '^Event Loop$' | head -1)
sleep 0.5
xdotool windowfocus --sync "$window"

count=0
snap() {
    sleep 0.15
    import -window "$window" "$frames/$(printf '%03d' "$count").png"
    count=$((count + 1))
}
snap
for key in $(printf 'Left %.0s' {1..8}) $(printf 'Up %.0s' {1..6}) \
           $(printf 'Right %.0s' {1..8}) $(printf 'Down %.0s' {1..6}); do
    xdotool key "$key"
    snap
done

# Eight Lefts and six Ups put the sprite at (560, 420): cut in four pieces.
cp "$frames/000.png" docs/start.png
cp "$frames/014.png" docs/screenshot.png
convert -delay 15 -loop 0 "$frames"/*.png -resize 50% -layers Optimize docs/wrap.gif
echo "wrote docs/start.png, docs/screenshot.png and docs/wrap.gif ($count frames)"
