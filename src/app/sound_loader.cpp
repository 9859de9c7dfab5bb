#include "sound_loader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "asset_file.h"

namespace {

// SDL's WAV loader gives up after this many chunks.
constexpr int MAX_CHUNKS = 10000;

constexpr int MS_ADPCM = 0x0002;
constexpr int IMA_ADPCM = 0x0011;
constexpr int EXTENSIBLE = 0xFFFE;

// Little-endian fields of the file; 0 past its end.
Uint32 le(const std::vector<Uint8>& wav, size_t at, int bytes)
{
    Uint32 value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        const size_t from = at + static_cast<size_t>(i);
        value = value << 8 | (from < wav.size() ? wav[from] : 0U);
    }
    return value;
}

struct Format {
    int encoding = 0;
    int channels = 0;
    Uint32 rate = 0;
    int blockAlign = 0;
    int bits = 0;
    int samplesPerBlock = 0;  // for ADPCM, when the header gives it
};

Format formatAt(const std::vector<Uint8>& wav, size_t at, Uint32 length)
{
    Format format;
    format.encoding = static_cast<int>(le(wav, at, 2));
    format.channels = static_cast<int>(le(wav, at + 2, 2));
    format.rate = le(wav, at + 4, 4);
    format.blockAlign = static_cast<int>(le(wav, at + 12, 2));
    format.bits = length >= 16 ? static_cast<int>(le(wav, at + 14, 2)) : 0;
    if (length >= 20 && le(wav, at + 16, 2) >= 2) {
        format.samplesPerBlock = static_cast<int>(le(wav, at + 18, 2));
    }
    if (format.encoding == EXTENSIBLE && length >= 26) {
        format.encoding = static_cast<int>(le(wav, at + 24, 2));  // the sub-format's code
    }
    return format;
}

// The sample frames the loader decodes from `length` bytes of data: ADPCM
// from its block layout, a header of samples in each block then 4 bits
// per sample; anything else one whole number of bytes per sample.
Sint64 framesOf(const Format& format, Sint64 length)
{
    const Sint64 bitsPerFrame = Sint64{format.bits} * format.channels;
    if (format.encoding != MS_ADPCM && format.encoding != IMA_ADPCM) {
        return length / (Sint64{format.channels} * ((format.bits + 7) / 8));
    }
    const bool ms = format.encoding == MS_ADPCM;
    const Sint64 header = Sint64{format.channels} * (ms ? 7 : 4);
    const Sint64 inHeader = ms ? 2 : 1;
    if (format.blockAlign <= header) {
        return 0;  // the loader refuses it
    }
    const Sint64 most = (format.blockAlign - header) * 8 / bitsPerFrame + inHeader;
    const Sint64 perBlock =
        format.samplesPerBlock > 0 ? std::min<Sint64>(format.samplesPerBlock, most) : most;
    const Sint64 trailing = length % format.blockAlign;
    Sint64 frames = length / format.blockAlign * perBlock;
    if (trailing >= header) {
        frames += std::min(perBlock, inHeader + (trailing - header) * 8 / bitsPerFrame);
    }
    return frames;
}

std::string judged(const Format& format, Sint64 length)
{
    char text[160];
    if (format.channels == 0 || format.rate == 0 || format.bits == 0) {
        std::snprintf(text, sizeof text,
                      "its header is invalid (%d channels, %u Hz, %d bits per sample)",
                      format.channels, static_cast<unsigned>(format.rate), format.bits);
        return text;
    }
    const Sint64 frames = framesOf(format, length);
    const double seconds = static_cast<double>(frames) / format.rate;
    if (seconds > MAX_SOUND_SECONDS) {
        // Rounded up, so that it never reads as the limit itself.
        return "it would play for " + describeSeconds(std::ceil(seconds * 10) / 10) +
               ", longer than the limit of " + describeSeconds(MAX_SOUND_SECONDS);
    }
    const Sint64 samples = frames * format.channels;
    if (samples > MAX_SOUND_SAMPLES) {
        std::snprintf(text, sizeof text,
                      "its %d channels at %u Hz make %lld samples to convert, more than the "
                      "limit of %lld",
                      format.channels, static_cast<unsigned>(format.rate),
                      static_cast<long long>(samples), static_cast<long long>(MAX_SOUND_SAMPLES));
        return text;
    }
    return "";
}

}  // namespace

std::string checkSound(std::vector<Uint8>& wav)
{
    if (wav.size() < 12 || std::memcmp(wav.data(), "RIFF", 4) != 0 ||
        std::memcmp(wav.data() + 8, "WAVE", 4) != 0) {
        return "not a WAV";
    }
    // As SDL's loader goes: chunks within the RIFF chunk's length (unless
    // it is 0), each padded to an even length; the first format chunk,
    // then the first data chunk.
    const Uint32 riffLength = le(wav, 4, 4);
    const Sint64 riffEnd = 8 + Sint64{riffLength != 0 ? riffLength : 0xFFFFFFFFU};
    Sint64 position = 12;  // of the next chunk's header
    bool haveFormat = false;
    Format format;
    for (int chunks = 0; chunks < MAX_CHUNKS && position < riffEnd &&
                         position + 8 <= static_cast<Sint64>(wav.size());
         ++chunks) {
        const auto at = static_cast<size_t>(position);
        const Uint32 length = le(wav, at + 4, 4);
        const Sint64 data = position + 8;
        if (std::memcmp(wav.data() + at, "fmt ", 4) == 0 && !haveFormat) {
            format = formatAt(wav, static_cast<size_t>(data), length);
            haveFormat = true;
        } else if (std::memcmp(wav.data() + at, "data", 4) == 0) {
            if (!haveFormat) {
                return "";  // no format before the samples: the loader says so
            }
            const Sint64 held = static_cast<Sint64>(wav.size()) - data;
            if (length > held) {
                for (int i = 0; i < 4; ++i) {
                    wav[at + 4 + static_cast<size_t>(i)] = static_cast<Uint8>(held >> (8 * i));
                }
            }
            return judged(format, std::min<Sint64>(length, held));
        }
        position = data + length + (length & 1U);
    }
    return "";  // no samples: the loader says what is missing
}
