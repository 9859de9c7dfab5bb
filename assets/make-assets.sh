#!/usr/bin/env bash
# Makes the demo's picture and sound. The outputs are committed, so only run
# this to change them; it needs ImageMagick and sox.
set -euo pipefail
cd "$(dirname "$0")"

# fenwix.jpg: 921 x 900, one colour per quadrant and a white arrow pointing
# up, so every piece of a sprite cut by the window's edges is recognisable.
convert -size 921x900 xc:none \
    -fill '#e63946' -draw 'rectangle 0,0 460,449' \
    -fill '#2a9d8f' -draw 'rectangle 461,0 920,449' \
    -fill '#f4a261' -draw 'rectangle 0,450 460,899' \
    -fill '#6a4c93' -draw 'rectangle 461,450 920,899' \
    -fill white -stroke '#1d1d1d' -strokewidth 12 \
    -draw 'polygon 460,90 700,380 560,380 560,810 360,810 360,380 220,380' \
    -strip -quality 92 -sampling-factor 4:4:4 fenwix.jpg

# high.wav: a 0.15 s blip, a sine gliding up from 880 Hz to 1320 Hz with a
# soft start and a fading tail, 44.1 kHz 16-bit stereo like the audio device.
# Its peak stays under 1/8 of full scale, so that the mixer's eight channels
# playing it at once (a held key) never clip.
sox -n -r 44100 -b 16 -c 2 -e signed-integer high.wav \
    synth 0.15 sine 880-1320 fade q 0.005 0.15 0.1 gain -18.5
