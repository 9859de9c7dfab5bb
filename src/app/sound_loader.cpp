#include "sound_loader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "messages.h"

namespace {

// SDL's WAV loader gives up after this many chunks.
constexpr int MAX_CHUNKS = 10000;

constexpr int MS_ADPCM = 0x0002;
constexpr int IMA_ADPCM = 0x0011;
constexpr int EXTENSIBLE = 0xFFFE;

// Little-endian fields of `bytes` bytes from `at`, within the first
// `end` bytes of the file; 0 beyond them, as SDL reads a chunk's fields.
Uint32 le(const std::vector<Uint8>& wav, size_t at, int bytes, size_t end = SIZE_MAX)
{
    end = std::min(end, wav.size());
    if (at + static_cast<size_t>(bytes) > end) {
        return 0;
    }
    Uint32 value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = value << 8 | wav[at + static_cast<size_t>(i)];
    }
    return value;
}

struct Format {
    bool readable = false;  // false: the loader refuses it, in its own words
    int encoding = 0;
    int channels = 0;
    Uint32 rate = 0;
    int blockAlign = 0;
    int bits = 0;
    int samplesPerBlock = 0;  // for ADPCM, when the header gives it
};

// The tail of the GUID that names a sub-format of the extensible header,
// after its 2-byte code.
constexpr Uint8 GUID_TAIL[14] = {0, 0, 0, 0, 16, 0, 128, 0, 0, 170, 0, 56, 155, 113};

// The format chunk of `length` bytes at `at`, read as the loader reads it:
// only as far as the chunk and the file go, and not at all when it lacks
// a field every format the loader plays needs.
Format formatAt(const std::vector<Uint8>& wav, size_t at, Uint32 length)
{
    const size_t end = at + std::min<size_t>(length, wav.size() - std::min(at, wav.size()));
    const auto field = [&](size_t offset, int bytes) {
        return static_cast<int>(le(wav, at + offset, bytes, end));
    };
    Format format;
    if (end - at < 16) {
        return format;  // no bits per sample
    }
    format.encoding = field(0, 2);
    format.channels = field(2, 2);
    format.rate = static_cast<Uint32>(field(4, 4));
    format.blockAlign = field(12, 2);
    format.bits = field(14, 2);
    const int extension = field(16, 2);
    if (format.encoding == EXTENSIBLE) {
        if (end - at < 40 || extension < 22 ||
            std::memcmp(wav.data() + at + 26, GUID_TAIL, sizeof GUID_TAIL) != 0) {
            return format;
        }
        format.encoding = field(24, 2);  // the sub-format's code
        format.samplesPerBlock = field(18, 2);
    } else if (format.encoding == IMA_ADPCM && end - at >= 20 && extension >= 2) {
        format.samplesPerBlock = field(18, 2);
    } else if (format.encoding == MS_ADPCM) {
        if (end - at < 22) {
            return format;
        }
        format.samplesPerBlock = field(18, 2);
    }
    format.readable = true;
    return format;
}

// The sample frames the loader decodes from `length` bytes of data: ADPCM
// in whole blocks (a block cut short gives nothing), a header of samples
// in each block then 4 bits per sample; anything else one whole number of
// bytes per sample.
Sint64 framesOf(const Format& format, Sint64 length)
{
    if (format.encoding != MS_ADPCM && format.encoding != IMA_ADPCM) {
        return length / (Sint64{format.channels} * ((format.bits + 7) / 8));
    }
    const bool ms = format.encoding == MS_ADPCM;
    const Sint64 header = Sint64{format.channels} * (ms ? 7 : 4);
    const Sint64 inHeader = ms ? 2 : 1;
    if (format.blockAlign <= header || format.bits != 4) {
        return 0;  // the loader refuses it
    }
    const Sint64 most = (format.blockAlign - header) * 8 / (Sint64{4} * format.channels) + inHeader;
    const Sint64 perBlock =
        format.samplesPerBlock > 0 ? std::min<Sint64>(format.samplesPerBlock, most) : most;
    return length / format.blockAlign * perBlock;
}

std::string judged(const Format& format, Sint64 length)
{
    if (format.channels == 0 || format.rate == 0 || format.bits == 0) {
        return invalidSoundHeader(format.channels, format.rate, format.bits);
    }
    const Sint64 frames = framesOf(format, length);
    const double seconds = static_cast<double>(frames) / format.rate;
    // Rounded up, so that it never reads as the limit itself.
    const double said = std::ceil(seconds * 10) / 10;
    if (seconds > MAX_SOUND_SECONDS) {
        return playsTooLong(said, MAX_SOUND_SECONDS);
    }
    const Sint64 samples = frames * format.channels;
    if (samples > MAX_SOUND_SAMPLES) {
        // The longest a sound of this rate and channels may be, rounded
        // down, so that the file's own length never reads as within it.
        const double longest = static_cast<double>(MAX_SOUND_SAMPLES) /
                               (static_cast<double>(format.rate) * format.channels);
        return tooMuchToConvert(said, format.rate, format.channels, std::floor(longest * 10) / 10);
    }
    return "";
}

}  // namespace

std::string checkSound(std::vector<Uint8>& wav)
{
    if (wav.empty()) {
        return isEmpty();
    }
    if (wav.size() < 12 || std::memcmp(wav.data(), "RIFF", 4) != 0 ||
        std::memcmp(wav.data() + 8, "WAVE", 4) != 0) {
        return notAWav();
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
            if (!format.readable) {
                return "";  // the loader says what it lacks
            }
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
