// WAV files made to measure for the tests: chunks in any order, formats
// of any kind, data chunks that claim more than they hold.
#pragma once

#include <cstdint>
#include <string>

#include "bytes.h"

struct WavFormat {
    std::uint16_t encoding = 1;  // 1 PCM, 2 MS ADPCM, 0x11 IMA ADPCM
    std::uint16_t channels = 2;
    std::uint32_t rate = 44100;
    std::uint16_t bits = 16;
    std::uint16_t blockAlign = 0;  // 0: one frame of PCM
    Bytes extension;               // after the 16 bytes, with its own size first
};

// A chunk: its id, its length (`claimed`, or that of `body`), the body and
// a pad byte to an even length.
Bytes wavChunk(const std::string& id, const Bytes& body, std::int64_t claimed = -1);
Bytes formatChunk(const WavFormat& format);
// "RIFF", the length of the rest, "WAVE" and the chunks.
Bytes wavOf(const Bytes& chunks);
// A plain WAV: a list chunk, the format, then `samples` bytes of silence
// in a data chunk that claims `claimed` bytes (or as many as it holds).
Bytes simpleWav(const WavFormat& format, std::uint32_t bytes, std::int64_t claimed = -1);
// MS ADPCM's format at 4 bits, with its block of samples per block and
// its seven standard coefficient pairs.
WavFormat msAdpcm(std::uint16_t channels, std::uint32_t rate, std::uint16_t blockAlign);
WavFormat imaAdpcm(std::uint16_t channels, std::uint32_t rate, std::uint16_t blockAlign);
// The extensible header's format: `code` in the sub-format GUID (the
// standard tail unless `guidTail` is given), the samples per block in the
// field of valid bits, as SDL reads it; a channel mask of front centre.
WavFormat extensible(std::uint16_t code, Bytes guidTail = {}, std::uint16_t channels = 1,
                     std::uint32_t rate = 8000, std::uint16_t bits = 4,
                     std::uint16_t blockAlign = 256, std::uint16_t validBits = (256 - 4) * 2 + 1);

void putLe(Bytes& out, std::uint32_t value, int bytes);
