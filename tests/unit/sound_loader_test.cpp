#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"
#include "messages.h"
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

// The ends of the sentences for a sound too long, and for one of too many
// samples, whatever the figures.
std::string tooLong()
{
    const std::string sentence = playsTooLong(1.0, MAX_SOUND_SECONDS);
    return sentence.substr(sentence.find("longer"));
}

std::string tooMuchTail()
{
    const std::string sentence = tooMuchToConvert(1.0, 1, 1, 1.0);
    return sentence.substr(sentence.rfind(" s ") + 3);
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
        EXPECT_NE(answer.find(GetParam().problem), std::string::npos) << answer << "\n"
                                                                      << GetParam().problem;
        if (answer.find(tooLong()) != std::string::npos) {
            EXPECT_GT(frames / loaded.freq, MAX_SOUND_SECONDS);
        }
        if (answer.find(tooMuchTail()) != std::string::npos) {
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
    {"empty", [] { return Bytes{}; }, isEmpty()},
    {"our_sound", [] { return readBytes(EVENT_LOOP_ASSETS_DIR "/high.wav"); }, ""},
    {"a_minute_of_cd_audio", [] { return simpleWav(pcm(2, 44100, 16), 10584000); }, ""},
    {"a_minute_and_a_frame_of_cd_audio", [] { return simpleWav(pcm(2, 44100, 16), 10584004); },
     playsTooLong(60.1, MAX_SOUND_SECONDS)},
    {"a_minute_at_one_hertz_and_a_second", [] { return simpleWav(pcm(1, 1, 8), 61); },
     playsTooLong(61.0, MAX_SOUND_SECONDS)},
    // 4-bit IMA ADPCM at 8 kHz: 300 KB play for 75 s.
    {"ima_adpcm_of_75_s", [] { return simpleWav(imaAdpcm(1, 8000, 256), 300032); }, tooLong()},
    // As sox writes 59 s of MS ADPCM at 8 kHz: 944 blocks of 500 samples.
    {"ms_adpcm_of_59_s", [] { return simpleWav(msAdpcm(1, 8000, 256), 944 * 256); }, ""},
    // Few bytes, many samples: a minute of IMA ADPCM at 559240 Hz is under 16 MiB.
    {"ima_adpcm_at_559240_hz", [] { return simpleWav(imaAdpcm(1, 559240, 2048), 16u << 20); },
     tooMuchToConvert(59.9, 559240, 1, 15.0)},
    {"ima_adpcm_of_8_channels_at_69906_hz",
     [] { return simpleWav(imaAdpcm(8, 69906, 4096), 16u << 20); },
     tooMuchToConvert(59.6, 69906, 8, 14.9)},
    {"96_khz_stereo_for_45_s", [] { return simpleWav(pcm(2, 96000, 16), 96000 * 4 * 45); },
     tooMuchToConvert(45.0, 96000, 2, 43.6)},
    {"two_format_chunks", twoFormats, tooLong()},
    // Sized so that the mixer's converted length would wrap its int.
    {"u8_at_1379_hz_of_8_mib", [] { return simpleWav(pcm(1, 1379, 8), 8u << 20); },
     playsTooLong(6083.2, MAX_SOUND_SECONDS)},
    {"u8_at_690_hz_of_4_mib", [] { return simpleWav(pcm(1, 690, 8), 4u << 20); }, tooLong()},
    {"10000_chunks_before_the_format", [] { return chunksBeforeTheFormat(9998); }, tooLong()},
    {"10001_chunks_before_the_format", [] { return chunksBeforeTheFormat(10001); }, ""},
    // What a data chunk claims beyond the file's end is not counted.
    {"claims_more_than_it_holds", [] { return simpleWav(pcm(1, 8000, 8), 1000, 0xFFFFFFFF); }, ""},
    {"no_bits_per_sample", [] { return simpleWav(pcm(2, 44100, 0), 1000); },
     invalidSoundHeader(2, 44100, 0)},
    {"no_channels", [] { return simpleWav(pcm(0, 44100, 16), 1000); },
     invalidSoundHeader(0, 44100, 16)},
    {"no_sample_rate", [] { return simpleWav(pcm(1, 0, 8), 1000); }, invalidSoundHeader(1, 0, 8)},
    // ADPCM just over the limit: 952 blocks of 505 samples, 963 of 500.
    {"ima_adpcm_of_60_1_s", [] { return simpleWav(imaAdpcm(1, 8000, 256), 952 * 256); },
     playsTooLong(60.1, MAX_SOUND_SECONDS)},
    {"ms_adpcm_of_60_2_s", [] { return simpleWav(msAdpcm(1, 8000, 256), 963 * 256); },
     playsTooLong(60.2, MAX_SOUND_SECONDS)},
    // 59.97 s, and 60 s, in whole blocks, and part of a block, from which
    // SDL decodes nothing.
    {"ima_adpcm_of_59_97_s_and_part_of_a_block",
     [] { return simpleWav(imaAdpcm(1, 8000, 256), 950 * 256 + 200); }, ""},
    {"ms_adpcm_of_60_s_and_part_of_a_block",
     [] { return simpleWav(msAdpcm(1, 8000, 256), 960 * 256 + 100); }, ""},
    {"riff_length_0_and_61_s",
     [] { return withRiffLengthZero(simpleWav(pcm(1, 8000, 8), 488000)); },
     playsTooLong(61.0, MAX_SOUND_SECONDS)},
    {"extensible_ima_adpcm_of_74_1_s", [] { return extensibleWav(0x11, 1173 * 256); },
     playsTooLong(74.1, MAX_SOUND_SECONDS)},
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
    {"jpeg", [] { return readBytes(EVENT_LOOP_ASSETS_DIR "/fenwix.jpg"); }, notAWav()},
    {"riff_but_no_wave", [] { return Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}; },
     notAWav()},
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
