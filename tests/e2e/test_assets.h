// Asset files the end-to-end tests put into the program's working directory.
#pragma once

#include <string>

// The picture: 921 x 900, one solid colour per quadrant.
struct Rgb {
    int r, g, b;
};
constexpr Rgb TOP_LEFT_COLOUR{230, 20, 20};
constexpr Rgb TOP_RIGHT_COLOUR{20, 200, 20};
constexpr Rgb BOTTOM_LEFT_COLOUR{240, 240, 30};
constexpr Rgb BOTTOM_RIGHT_COLOUR{10, 10, 10};
constexpr Rgb BACKGROUND{0, 0, 255};

// True when each channel of a is within tolerance of b's.
bool near(const Rgb& a, const Rgb& b, int tolerance);

// The sound: a flat block of samples, so the audio device's output adds up
// to exactly SOUND_LEVEL * SOUND_FRAMES per playing and channel.
constexpr int SOUND_LEVEL = 3000;
constexpr int SOUND_FRAMES = 4410;  // 0.1 s at 44.1 kHz

enum class AssetFile {
    missing,
    good,
    empty,
    truncated,
    swapped,  // the other asset's content under this name
    folder,
    sizeBomb,     // a small JPEG whose header claims 65000 x 65000 pixels
    pngSizeBomb,  // the same claim in a PNG under the JPEG's name
    fifo,         // a named pipe, which blocks whoever opens it
    devZero,      // a symbolic link to /dev/zero, which never ends
    // The picture with 4 MiB after its end, as phones' motion photos carry
    // a video there (with scan and start-of-image markers in it).
    trailingData,
    hiddenFrame,  // a 26000 x 26000 frame behind stray bytes (see jpeg_edits.h)
    sparse3GiB,   // the picture made a sparse 3 GiB, beyond any 32-bit size
    sparse4GiB,   // and 4 GiB + 100 KiB, which a 32-bit size takes for 100 KiB
    // The sound whose data chunk claims 4 GiB, as streaming writers leave it.
    claimsTooMuch,
    noBits,  // the sound with 0 bits per sample in its format
    // Two format chunks: SDL takes the first, a second of 8 channels at
    // 192 kHz would make its 4 MiB of data last 2.7 s.
    twoFormats,
    // A minute of IMA ADPCM at 559240 Hz, under 16 MiB: 33 M samples to convert.
    highRateAdpcm,
    // ADPCM in blocks of only their header, at 2 Hz: 48 KB of IMA ADPCM
    // play 6087 s (the mixer's conversion of them would wrap its int);
    // MS ADPCM's, and the extensible header's IMA ADPCM, likewise.
    headerOnlyImaAdpcm,
    headerOnlyMsAdpcm,
    headerOnlyExtensibleImaAdpcm,
    // 24-bit samples of 8 channels in blocks of a byte: SDL makes a frame of
    // each byte, 32 bytes from 1.
    wide24BitPcm,
    // A RIFF chunk of 4 bytes, then two minutes of samples, which SDL reads
    // only when SDL_WAVE_RIFF_CHUNK_SIZE says to ignore the RIFF length.
    beyondItsRiffLength,
};

// Writes "fenwix.jpg" and "high.wav" into the folder as asked.
void writeAssets(const std::string& folder, AssetFile picture, AssetFile sound);
