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

// The mixer's own format, which it converts every sound to.
constexpr int MIXER_RATE = 44100;
constexpr Uint16 MIXER_FORMAT = AUDIO_S16LSB;
constexpr int MIXER_CHANNELS = 2;

// The most bytes the mixer's conversion of a sound within the limits can
// take (sound_loader.cpp works it out): its length is an int.
constexpr Sint64 MOST_CONVERTED_BYTES =
    8 * (8 * static_cast<Sint64>(MAX_SOUND_SECONDS) * MIXER_RATE + 2 * MAX_SOUND_SAMPLES);

// Opens the audio device for the mixer in its own format, whatever the
// device's is (SDL converts), so that what the mixer makes of a sound is
// bounded by the sound alone. As Mix_OpenAudio, 0 when it is open.
int openMixer();

// SDL's WAV loader reads settings from the environment that widen what it
// decodes (the RIFF length ignored, blocks cut short decoded, more chunks
// searched): they are set here, over the environment, to SDL's defaults,
// which the check assumes.
void pinSdlWaveSettings();

// What SDL's WAV loader hands the mixer for these bytes, worked out from
// their headers alone, as SDL works it out before it decodes.
struct SoundShape {
    bool decodable = false;  // false: SDL refuses it, in its own words
    int channels = 0;
    Uint32 rate = 0;
    int sampleBytes = 0;  // of each sample, as SDL hands them over
    Sint64 frames = 0;    // whole frames of `channels` samples
};
SoundShape soundShape(const std::vector<Uint8>& wav);

// Why the sound must not be loaded, or an empty string (then the loader
// says what else is wrong with it, if anything). A data chunk that claims
// more than the file holds, as streaming writers leave it, is made to
// claim what is there.
std::string checkSound(std::vector<Uint8>& wav);
