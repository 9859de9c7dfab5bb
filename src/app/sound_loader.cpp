#include "sound_loader.h"

#include <SDL_mixer.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "messages.h"

namespace {

// SDL's WAV loader gives up after this many chunks (unless the
// environment says otherwise: pinSdlWaveSettings sees that it does not).
constexpr int MAX_CHUNKS = 10000;
// Nor does it read more of a format chunk than this (MS ADPCM's header
// with its most coefficients).
constexpr size_t FORMAT_BYTES_READ = 1046;

constexpr int PCM = 0x0001;
constexpr int MS_ADPCM = 0x0002;
constexpr int IEEE_FLOAT = 0x0003;
constexpr int ALAW = 0x0006;
constexpr int MULAW = 0x0007;
constexpr int IMA_ADPCM = 0x0011;
constexpr int EXTENSIBLE = 0xFFFE;

// The mixer converts what SDL decodes to its own format in one buffer of
// `len * len_mult` bytes, both ints (SDL_AudioCVT): `len` is the decoded
// bytes, frames * channels * sampleBytes, and `len_mult` at most
// 4 / sampleBytes (to floats) * ceil(MIXER_CHANNELS / channels)
// * ceil(MIXER_RATE / rate) * 2 (the resampler's room). That is at most
// 8 * max(2, channels) * frames * (MIXER_RATE / rate + 1), which the
// limits (frames / rate at most MAX_SOUND_SECONDS, frames * channels at
// most MAX_SOUND_SAMPLES) hold below MOST_CONVERTED_BYTES, SDL converting
// no more than 8 channels.
static_assert(static_cast<double>(MAX_SOUND_SECONDS) == static_cast<Sint64>(MAX_SOUND_SECONDS),
              "MOST_CONVERTED_BYTES counts whole seconds");
static_assert(MIXER_CHANNELS == 2 && MIXER_FORMAT == AUDIO_S16LSB,
              "the bound above is worked out for 16-bit stereo");
static_assert(MOST_CONVERTED_BYTES < INT_MAX, "the mixer's converted length would wrap its int");

// Little-endian fields of `bytes` bytes from `at`, within the first
// `end` bytes of the file; 0 beyond them, as SDL reads a chunk's fields.
Uint32 le(const std::vector<Uint8>& wav, size_t at, int bytes, size_t end = SIZE_MAX)
{
    end = std::min(end, wav.size());
    if (at > end || static_cast<size_t>(bytes) > end - at) {
        return 0;
    }
    Uint32 value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = value << 8 | wav[at + static_cast<size_t>(i)];
    }
    return value;
}

// The format chunk as SDL reads it (WaveReadFormat, WaveCheckFormat and
// each encoding's Init), from its first FORMAT_BYTES_READ bytes.
struct Format {
    bool read = false;       // whether the chunk holds channels, rate and bits
    bool decodable = false;  // false: SDL refuses it, in its own words
    int tag = 0;             // as written; EXTENSIBLE names the encoding in a GUID
    int encoding = 0;
    int channels = 0;
    Uint32 rate = 0;
    int blockAlign = 0;
    int bits = 0;
    Sint64 samplesPerBlock = 0;  // of ADPCM
};

// A format chunk's fields, as SDL reads them from what it read of it.
struct Fields {
    const std::vector<Uint8>& wav;
    size_t at;
    size_t end;
    int operator()(size_t offset, int bytes) const
    {
        return static_cast<int>(le(wav, at + offset, bytes, end));
    }
};

// The tail of the GUID that names a sub-format of the extensible header,
// after its 2-byte code.
constexpr Uint8 GUID_TAIL[14] = {0, 0, 0, 0, 16, 0, 128, 0, 0, 170, 0, 56, 155, 113};

// The seven coefficient pairs every MS ADPCM header starts with.
constexpr int MS_ADPCM_PRESETS[14] = {256, 0,   512, -256, 0,    0,   192,
                                      64,  240, 0,   460,  -208, 392, -232};

// MS ADPCM: at most stereo, 4 bits, blocks that hold their 7-byte header
// per channel, the standard coefficients, and as many samples in a block
// as it holds (2 from its header, 2 for every 4 bits a channel).
bool readMsAdpcm(Format& format, const Fields& field, size_t size, int extension)
{
    const Sint64 header = Sint64{7} * format.channels;
    if (format.channels > 2 || format.bits != 4 || format.blockAlign < header ||
        format.tag == EXTENSIBLE || size < 22) {
        return false;
    }
    const Sint64 held = (format.blockAlign - header) * 8 / (Sint64{4} * format.channels);
    const auto pairs = static_cast<size_t>(std::min(field(20, 2), 256));
    if (size < 22 + pairs * 4 || static_cast<size_t>(extension) < 4 + pairs * 4 || pairs < 7) {
        return false;
    }
    for (size_t i = 0; i < 14; ++i) {
        int value = field(22 + i * 2, 2);
        if (value >= 0x8000) {
            value -= 0x10000;
        }
        if (value != MS_ADPCM_PRESETS[i]) {
            return false;
        }
    }
    format.samplesPerBlock = field(18, 2);
    if (format.samplesPerBlock == 0) {
        format.samplesPerBlock = held + 2;
    }
    return format.samplesPerBlock != 1 && held >= format.samplesPerBlock - 2;
}

// IMA ADPCM: 4 bits, blocks of whole 4-byte words that hold their 4-byte
// header per channel, and as many samples in a block as it holds (1 from
// its header, 2 for every byte a channel).
bool readImaAdpcm(Format& format, const Fields& field, size_t size, int extension)
{
    const Sint64 header = Sint64{4} * format.channels;
    if (format.bits != 4 || format.blockAlign < header || format.blockAlign % 4 != 0) {
        return false;
    }
    const Sint64 held = (format.blockAlign - header) * 8 / (Sint64{4} * format.channels);
    // The extensible header gives it where the others give valid bits.
    if (format.tag == EXTENSIBLE || (size >= 20 && extension >= 2)) {
        format.samplesPerBlock = field(18, 2);
    }
    if (format.samplesPerBlock == 0) {
        format.samplesPerBlock = held + 1;
    }
    return held >= format.samplesPerBlock - 1;
}

Format formatAt(const std::vector<Uint8>& wav, size_t at, Uint32 length)
{
    const size_t size =
        std::min({size_t{length}, FORMAT_BYTES_READ, wav.size() - std::min(at, wav.size())});
    const Fields field{wav, at, at + size};
    Format format;
    if (length < 14 || size < 14) {
        return format;
    }
    format.tag = field(0, 2);
    format.encoding = format.tag;
    format.channels = field(2, 2);
    format.rate = le(wav, at + 4, 4, at + size);
    format.blockAlign = field(12, 2);
    format.bits = field(14, 2);  // 0 in a chunk of 14 bytes: refused below
    format.read = size >= 16;
    const int extension = field(16, 2);
    if (format.tag == EXTENSIBLE) {
        if (size < 40 || extension < 22) {
            return format;
        }
        const int code = field(24, 2);
        const bool known = std::memcmp(wav.data() + at + 26, GUID_TAIL, sizeof GUID_TAIL) == 0 &&
                           (code == PCM || code == MS_ADPCM || code == IEEE_FLOAT || code == ALAW ||
                            code == MULAW || code == IMA_ADPCM);
        format.encoding = known ? code : 0;
    }
    if (format.channels == 0 || format.channels > 255 || format.rate == 0 ||
        format.rate > INT_MAX || size < 16 || format.bits == 0 || format.blockAlign == 0) {
        return format;
    }
    switch (format.encoding) {
    case PCM:
    case IEEE_FLOAT: {
        const bool bitsPlayed = format.encoding == PCM ? format.bits == 8 || format.bits == 16 ||
                                                             format.bits == 24 || format.bits == 32
                                                       : format.bits == 32;
        format.decodable =
            bitsPlayed && (format.channels * format.bits) % (format.blockAlign * 8) == 0;
        break;
    }
    case ALAW:
    case MULAW:
        format.decodable = format.bits == 8 && format.blockAlign == format.channels;
        break;
    case MS_ADPCM:
        format.decodable = readMsAdpcm(format, field, size, extension);
        break;
    case IMA_ADPCM:
        format.decodable = readImaAdpcm(format, field, size, extension);
        break;
    default:
        break;  // MPEG, or an encoding SDL does not know
    }
    return format;
}

// What SDL hands the mixer from `length` bytes of data of that format:
// PCM as it is, in whole blocks (24 bits widened to 32), and the rest as
// 16-bit samples, ADPCM in whole blocks only.
SoundShape shapeOf(const Format& format, Sint64 length)
{
    SoundShape shape;
    shape.decodable = format.decodable;
    shape.channels = format.channels;
    shape.rate = format.rate;
    if (!format.decodable) {
        return shape;
    }
    const Sint64 blocks = length / format.blockAlign;
    switch (format.encoding) {
    case PCM:
    case IEEE_FLOAT:
        if (format.bits == 24) {
            shape.sampleBytes = 4;
            shape.frames = blocks;
        } else {
            shape.sampleBytes = format.bits / 8;
            shape.frames =
                blocks * format.blockAlign / (Sint64{format.channels} * shape.sampleBytes);
        }
        break;
    case ALAW:
    case MULAW:
        shape.sampleBytes = 2;
        shape.frames = blocks;
        break;
    default:  // ADPCM
        shape.sampleBytes = 2;
        shape.frames = blocks * format.samplesPerBlock;
        break;
    }
    return shape;
}

// Where SDL's loader finds the format and the samples, walking the chunks
// as it does: within the RIFF chunk's length (unless it is 0), each padded
// to an even length, the first format chunk, then the first data chunk.
struct Chunks {
    bool found = false;
    size_t format = 0;
    Uint32 formatLength = 0;
    size_t data = 0;  // of the data chunk's header
    Uint32 dataLength = 0;
    Sint64 held = 0;  // the bytes the file holds after that header
    // The bytes of samples SDL reads: as many as the chunk claims and the
    // file holds.
    Sint64 samples() const { return std::min<Sint64>(dataLength, held); }
};

Chunks chunksOf(const std::vector<Uint8>& wav)
{
    Chunks chunks;
    const Uint32 riffLength = le(wav, 4, 4);
    const Sint64 riffEnd = 8 + Sint64{riffLength != 0 ? riffLength : 0xFFFFFFFFU};
    Sint64 position = 12;  // of the next chunk's header
    bool haveFormat = false;
    for (int count = 0; count < MAX_CHUNKS && position < riffEnd &&
                        position + 8 <= static_cast<Sint64>(wav.size());
         ++count) {
        const auto at = static_cast<size_t>(position);
        const Uint32 length = le(wav, at + 4, 4);
        if (std::memcmp(wav.data() + at, "fmt ", 4) == 0 && !haveFormat) {
            haveFormat = true;
            chunks.format = at + 8;
            chunks.formatLength = length;
        } else if (std::memcmp(wav.data() + at, "data", 4) == 0) {
            // Samples before a format: SDL refuses them.
            chunks.found = haveFormat;
            chunks.data = at;
            chunks.dataLength = length;
            chunks.held = static_cast<Sint64>(wav.size()) - position - 8;
            return chunks;
        }
        position += 8 + Sint64{length} + (length & 1U);
    }
    return chunks;  // no samples: SDL says what is missing
}

bool isRiffWave(const std::vector<Uint8>& wav)
{
    return wav.size() >= 12 && std::memcmp(wav.data(), "RIFF", 4) == 0 &&
           std::memcmp(wav.data() + 8, "WAVE", 4) == 0;
}

std::string judged(const Format& format, const SoundShape& shape)
{
    if (format.read && (format.channels == 0 || format.rate == 0 || format.bits == 0)) {
        return invalidSoundHeader(format.channels, format.rate, format.bits);
    }
    if (!shape.decodable) {
        return "";  // SDL says why, in its own words
    }
    const double seconds = static_cast<double>(shape.frames) / shape.rate;
    // Rounded up, so that it never reads as the limit itself.
    const double said = std::ceil(seconds * 10) / 10;
    if (seconds > MAX_SOUND_SECONDS) {
        return playsTooLong(said, MAX_SOUND_SECONDS);
    }
    if (shape.frames * shape.channels > MAX_SOUND_SAMPLES) {
        // The longest a sound of this rate and channels may be, rounded
        // down, so that the file's own length never reads as within it.
        const double longest = static_cast<double>(MAX_SOUND_SAMPLES) /
                               (static_cast<double>(shape.rate) * shape.channels);
        return tooMuchToConvert(said, shape.rate, shape.channels, std::floor(longest * 10) / 10);
    }
    return "";
}

}  // namespace

void pinSdlWaveSettings()
{
    // Each the same as SDL's default, said outright, over whatever the
    // environment says.
    SDL_SetHintWithPriority(SDL_HINT_WAVE_RIFF_CHUNK_SIZE, "ignorezero", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_WAVE_TRUNCATION, "dropblock", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_WAVE_FACT_CHUNK, "ignore", SDL_HINT_OVERRIDE);
    // Read from the environment alone, when a WAV is loaded.
    SDL_setenv("SDL_WAVE_CHUNK_LIMIT", "10000", 1);
}

int openMixer()
{
    return Mix_OpenAudioDevice(MIXER_RATE, MIXER_FORMAT, MIXER_CHANNELS, 2048, nullptr, 0);
}

SoundShape soundShape(const std::vector<Uint8>& wav)
{
    if (!isRiffWave(wav)) {
        return {};
    }
    const Chunks chunks = chunksOf(wav);
    if (!chunks.found) {
        return {};
    }
    return shapeOf(formatAt(wav, chunks.format, chunks.formatLength), chunks.samples());
}

std::string checkSound(std::vector<Uint8>& wav)
{
    if (wav.empty()) {
        return isEmpty();
    }
    if (!isRiffWave(wav)) {
        return notAWav();
    }
    const Chunks chunks = chunksOf(wav);
    if (!chunks.found) {
        return "";  // SDL says what is missing
    }
    const Format format = formatAt(wav, chunks.format, chunks.formatLength);
    if (chunks.dataLength > chunks.held) {
        for (int i = 0; i < 4; ++i) {
            wav[chunks.data + 4 + static_cast<size_t>(i)] =
                static_cast<Uint8>(chunks.held >> (8 * i));
        }
    }
    return judged(format, shapeOf(format, chunks.samples()));
}
