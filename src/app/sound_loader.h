// A look at the sound before it is decoded, in the bytes that are then
// handed to the loader: its chunks walked as SDL's WAV loader walks them,
// so that no WAV makes the loader reserve more than the file holds,
// convert a long recording, or convert more samples than a moment takes.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

// The mixer is given the whole file, then converts it to the device's format.
constexpr Sint64 MAX_SOUND_FILE_BYTES = Sint64{16} << 20;
constexpr double MAX_SOUND_SECONDS = 60.0;
// The mixer converts every sample at the file's own rate, through floats:
// this many take about 0.1 s and 70 MB (a minute of 48 kHz stereo is 5.8 M).
constexpr Sint64 MAX_SOUND_SAMPLES = Sint64{8} << 20;

// Why the sound must not be loaded, or an empty string (then the loader
// says what else is wrong with it, if anything). A data chunk that claims
// more than the file holds, as streaming writers leave it, is made to
// claim what is there.
std::string checkSound(std::vector<Uint8>& wav);
