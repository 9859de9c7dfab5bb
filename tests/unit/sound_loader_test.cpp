#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"
#include "named_cases.h"
#include "sound_loader.h"
#include "wav_maker.h"

namespace {

using namedCases::operator<<;

WavFormat pcm(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits)
{
    return {1, channels, rate, bits, 0, {}};
}

// Two format chunks: SDL takes the first.
Bytes twoFormats()
{
    Bytes chunks = formatChunk(pcm(1, 1000, 8));
    const Bytes second = formatChunk(pcm(8, 192000, 32));
    chunks.insert(chunks.end(), second.begin(), second.end());
    const Bytes data = wavChunk("data", Bytes(8u << 20));
    chunks.insert(chunks.end(), data.begin(), data.end());
    return wavOf(chunks);
}

// More chunks before the format than SDL reads: it gives up, and so do we.
Bytes chunksBeforeTheFormat(int count)
{
    Bytes chunks;
    for (int i = 0; i < count; ++i) {
        const Bytes empty = wavChunk("junk", {});
        chunks.insert(chunks.end(), empty.begin(), empty.end());
    }
    const Bytes fmt = formatChunk(pcm(2, 44100, 16));
    chunks.insert(chunks.end(), fmt.begin(), fmt.end());
    const Bytes data = wavChunk("data", Bytes(size_t{44100} * 4 * 61));
    chunks.insert(chunks.end(), data.begin(), data.end());
    return wavOf(chunks);
}

// The RIFF chunk's length left at 0, as some writers leave it: SDL then
// reads on to the file's end.
Bytes withRiffLengthZero(Bytes wav)
{
    std::fill(wav.begin() + 4, wav.begin() + 8, 0);
    return wav;
}

// The format as the extensible header gives it: `code` in the sub-format
// GUID (the standard tail unless `guidTail` is given), the samples per
// block in the field of valid bits, as SDL reads it.
Bytes extensibleWav(std::uint16_t code, std::uint32_t bytes, Bytes guidTail = {})
{
    WavFormat format{0xFFFE, 1, 8000, 4, 256, {}};
    putLe(format.extension, (256 - 4) * 2 + 1, 2);
    putLe(format.extension, 4, 4);  // the channel mask: front centre
    putLe(format.extension, code, 2);
    if (guidTail.empty()) {
        guidTail = {0, 0, 0, 0, 16, 0, 128, 0, 0, 170, 0, 56, 155, 113};
    }
    format.extension.insert(format.extension.end(), guidTail.begin(), guidTail.end());
    Bytes chunks = formatChunk(format);
    const Bytes data = wavChunk("data", Bytes(bytes));
    chunks.insert(chunks.end(), data.begin(), data.end());
    return wavOf(chunks);
}

// A format chunk of `length` bytes, as short as a broken writer leaves it,
// followed by a data chunk whose name its fields must not be read from.
Bytes shortFormat(std::uint32_t length)
{
    Bytes fmt = formatChunk(pcm(1, 8000, 8));
    fmt.resize(8 + length);
    for (int i = 0; i < 4; ++i) {
        fmt[4 + static_cast<size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    const Bytes data = wavChunk("data", Bytes(1000));
    fmt.insert(fmt.end(), data.begin(), data.end());
    return wavOf(fmt);
}

// What SDL's own WAV loader makes of the bytes: false when it refuses them.
bool loadedBySdl(const Bytes& wav, SDL_AudioSpec& loaded, Uint32& length)
{
    Uint8* samples = nullptr;
    if (SDL_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1, &loaded,
                       &samples, &length) == nullptr) {
        return false;
    }
    SDL_FreeWAV(samples);
    return true;
}

struct SoundCase {
    const char* name;
    Bytes (*bytes)();
    std::string problem;  // words the answer holds; empty: the sound may be loaded
};

class CheckSound : public testing::TestWithParam<SoundCase> {};

// What the check lets through, SDL's own WAV loader decodes to at most a
// minute and the sample limit: the two read the file alike.
// What it refuses for its cost, SDL's loader decodes to more than the
// limit said.
TEST_P(CheckSound, RefusesWhatIsNoWavOrCostsTooMuchToLoad)
{
    Bytes wav = GetParam().bytes();
    const std::string answer = checkSound(wav);
    SDL_AudioSpec loaded{};
    Uint32 length = 0;
    const bool decoded = loadedBySdl(wav, loaded, length);
    const double frames = decoded ? static_cast<double>(length) /
                                        (SDL_AUDIO_BITSIZE(loaded.format) / 8 * loaded.channels)
                                  : 0;
    if (!GetParam().problem.empty()) {
        EXPECT_NE(answer.find(GetParam().problem), std::string::npos) << answer;
        if (answer.find("longer than the limit") != std::string::npos) {
            EXPECT_GT(frames / loaded.freq, MAX_SOUND_SECONDS);
        }
        if (answer.find("samples to convert") != std::string::npos) {
            EXPECT_GT(frames * loaded.channels, static_cast<double>(MAX_SOUND_SAMPLES));
        }
        return;
    }
    EXPECT_EQ(answer, "");
    if (decoded) {  // else SDL refuses it, in its own words
        EXPECT_LE(frames / loaded.freq, MAX_SOUND_SECONDS);
        EXPECT_LE(frames * loaded.channels, static_cast<double>(MAX_SOUND_SAMPLES));
    }
}

const SoundCase SOUND_CASES[] = {
    {"our_sound", [] { return readBytes(EVENT_LOOP_ASSETS_DIR "/high.wav"); }, ""},
    {"a_minute_of_cd_audio", [] { return simpleWav(pcm(2, 44100, 16), 10584000); }, ""},
    {"a_minute_and_a_frame_of_cd_audio", [] { return simpleWav(pcm(2, 44100, 16), 10584004); },
     "it would play for 60.1 s, longer than the limit of 60 s"},
    {"a_minute_at_one_hertz_and_a_second", [] { return simpleWav(pcm(1, 1, 8), 61); },
     "it would play for 61 s, longer than the limit of 60 s"},
    // 4-bit IMA ADPCM at 8 kHz: 300 KB play for 75 s.
    {"ima_adpcm_of_75_s", [] { return simpleWav(imaAdpcm(1, 8000, 256), 300032); },
     "longer than the limit of 60 s"},
    // As sox writes 59 s of MS ADPCM at 8 kHz: 944 blocks of 500 samples.
    {"ms_adpcm_of_59_s", [] { return simpleWav(msAdpcm(1, 8000, 256), 944 * 256); }, ""},
    // Few bytes, many samples: a minute of IMA ADPCM at 559240 Hz is under 16 MiB.
    {"ima_adpcm_at_559240_hz", [] { return simpleWav(imaAdpcm(1, 559240, 2048), 16u << 20); },
     "its 1 channels at 559240 Hz make"},
    {"ima_adpcm_of_8_channels_at_69906_hz",
     [] { return simpleWav(imaAdpcm(8, 69906, 4096), 16u << 20); },
     "more than the limit of 8388608"},
    {"96_khz_stereo_for_45_s", [] { return simpleWav(pcm(2, 96000, 16), 96000 * 4 * 45); },
     "its 2 channels at 96000 Hz make 8640000 samples to convert"},
    {"two_format_chunks", twoFormats, "longer than the limit of 60 s"},
    // Sized so that the mixer's converted length would wrap its int.
    {"u8_at_1379_hz_of_8_mib", [] { return simpleWav(pcm(1, 1379, 8), 8u << 20); },
     "it would play for 6083.2 s, longer than the limit of 60 s"},
    {"u8_at_690_hz_of_4_mib", [] { return simpleWav(pcm(1, 690, 8), 4u << 20); },
     "longer than the limit of 60 s"},
    {"10000_chunks_before_the_format", [] { return chunksBeforeTheFormat(9998); },
     "longer than the limit of 60 s"},
    {"10001_chunks_before_the_format", [] { return chunksBeforeTheFormat(10001); }, ""},
    // What a data chunk claims beyond the file's end is not counted.
    {"claims_more_than_it_holds", [] { return simpleWav(pcm(1, 8000, 8), 1000, 0xFFFFFFFF); }, ""},
    {"no_bits_per_sample", [] { return simpleWav(pcm(2, 44100, 0), 1000); },
     "its header is invalid (2 channels, 44100 Hz, 0 bits per sample)"},
    {"no_channels", [] { return simpleWav(pcm(0, 44100, 16), 1000); },
     "its header is invalid (0 channels"},
    {"no_sample_rate", [] { return simpleWav(pcm(1, 0, 8), 1000); },
     "its header is invalid (1 channels, 0 Hz"},
    // ADPCM just over the limit: 952 blocks of 505 samples, 963 of 500.
    {"ima_adpcm_of_60_1_s", [] { return simpleWav(imaAdpcm(1, 8000, 256), 952 * 256); },
     "it would play for 60.1 s, longer than the limit of 60 s"},
    {"ms_adpcm_of_60_2_s", [] { return simpleWav(msAdpcm(1, 8000, 256), 963 * 256); },
     "it would play for 60.2 s, longer than the limit of 60 s"},
    // 59.97 s, and 60 s, in whole blocks, and part of a block, from which
    // SDL decodes nothing.
    {"ima_adpcm_of_59_97_s_and_part_of_a_block",
     [] { return simpleWav(imaAdpcm(1, 8000, 256), 950 * 256 + 200); }, ""},
    {"ms_adpcm_of_60_s_and_part_of_a_block",
     [] { return simpleWav(msAdpcm(1, 8000, 256), 960 * 256 + 100); }, ""},
    {"riff_length_0_and_61_s",
     [] { return withRiffLengthZero(simpleWav(pcm(1, 8000, 8), 488000)); },
     "it would play for 61 s, longer than the limit of 60 s"},
    {"extensible_ima_adpcm_of_74_1_s", [] { return extensibleWav(0x11, 1173 * 256); },
     "it would play for 74.1 s, longer than the limit of 60 s"},
    {"extensible_of_an_unknown_guid",
     [] { return extensibleWav(0x11, 1173 * 256, Bytes(14, 0x5A)); }, ""},
    // SDL plays PCM of 8, 16, 24 and 32 bits.
    {"4_bit_pcm", [] { return simpleWav(pcm(1, 8000, 4), 1000); }, ""},
    {"1_bit_pcm_of_8_channels", [] { return simpleWav(pcm(8, 8000, 1), 1000); }, ""},
    // Fields a format chunk lacks are not read from what follows it.
    {"empty_format_chunk", [] { return shortFormat(0); }, ""},
    {"format_chunk_of_14_bytes", [] { return shortFormat(14); }, ""},
    {"format_chunk_cut_by_the_files_end",
     [] {
         Bytes wav = wavOf(formatChunk(pcm(2, 44100, 16)));
         wav.resize(wav.size() - 4);
         return wav;
     },
     ""},
    {"jpeg", [] { return readBytes(EVENT_LOOP_ASSETS_DIR "/fenwix.jpg"); }, "not a WAV"},
    {"riff_but_no_wave", [] { return Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}; },
     "not a WAV"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CheckSound, testing::ValuesIn(SOUND_CASES), CaseName());

// A data chunk that claims more than the file holds is made to claim what
// is there, in the very bytes the loader is then handed.
TEST(CheckSound, CorrectsTheClaimInTheBytesTheLoaderGets)
{
    Bytes wav = simpleWav(pcm(1, 8000, 8), 1000, 0xFFFFFFFF);
    const size_t claim = wav.size() - 1000 - 4;
    ASSERT_EQ(checkSound(wav), "");
    EXPECT_EQ(wav[claim] | wav[claim + 1] << 8 | wav[claim + 2] << 16 | wav[claim + 3] << 24, 1000);
    SDL_AudioSpec loaded{};
    Uint32 length = 0;
    ASSERT_TRUE(loadedBySdl(wav, loaded, length)) << SDL_GetError();
    EXPECT_EQ(length, 1000u);
}

}  // namespace
