#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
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

Bytes extensibleWav(std::uint16_t code, std::uint32_t bytes, Bytes guidTail = {})
{
    Bytes chunks = formatChunk(extensible(code, std::move(guidTail)));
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
// The bytes in a vector of their own size, as the program reads them:
// a read past their end is one past the allocation, which ASan sees.
Bytes exactly(const Bytes& made)
{
    return {made.begin(), made.end()};
}

TEST_P(CheckSound, RefusesWhatIsNoWavOrCostsTooMuchToLoad)
{
    Bytes wav = exactly(GetParam().bytes());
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
    // Blocks that hold only their header: SDL decodes a frame from each of
    // IMA ADPCM's, two from each of MS ADPCM's. 48 KB at 2 Hz play 6087 s.
    {"ima_adpcm_of_header_only_blocks_at_2_hz",
     [] { return simpleWav(imaAdpcm(1, 2, 4), 12174 * 4); }, playsTooLong(6087.0, 60)},
    {"ima_adpcm_of_header_only_stereo_blocks",
     [] { return simpleWav(imaAdpcm(2, 8000, 8), 481 * 1000 * 8); }, tooLong()},
    {"ms_adpcm_of_header_only_blocks_at_2_hz", [] { return simpleWav(msAdpcm(1, 2, 7), 4000 * 7); },
     playsTooLong(4000.0, 60)},
    {"extensible_ima_adpcm_of_header_only_blocks",
     [] {
         Bytes chunks = formatChunk(extensible(0x11, {}, 1, 2, 4, 4, 1));
         const Bytes data = wavChunk("data", Bytes(size_t{12174} * 4));
         chunks.insert(chunks.end(), data.begin(), data.end());
         return wavOf(chunks);
     },
     playsTooLong(6087.0, 60)},
    // 24 bits in blocks of one byte: SDL widens each byte to a frame of
    // 32-bit samples, 8 of them.
    {"24_bit_pcm_of_8_channels_in_blocks_of_a_byte",
     [] {
         WavFormat format = pcm(8, 100000, 24);
         format.blockAlign = 1;
         return simpleWav(format, 2u << 20);
     },
     tooMuchToConvert(21.0, 100000, 8, 10.4)},
    // The sample limit, exactly at it and one past it.
    {"u8_of_the_sample_limit", [] { return simpleWav(pcm(1, 200000, 8), 8u << 20); }, ""},
    {"u8_of_the_sample_limit_and_one", [] { return simpleWav(pcm(1, 200000, 8), (8u << 20) + 1); },
     tooMuchTail()},
    // Headers SDL refuses, of files that would be too long if it took
    // them: left to SDL's own words.
    {"extensible_with_cb_size_21_of_2_minutes",
     [] {
         Bytes wav = simpleWav(extensible(1, {}, 1, 8000, 8, 1, 8), 8000 * 120);
         const auto fmt =
             std::search(wav.begin(), wav.end(), std::begin("fmt "), std::begin("fmt ") + 4);
         *(fmt + 8 + 16) = 21;  // the size of the extension, which is 22 bytes all the same
         return wav;
     },
     ""},
    {"ms_adpcm_format_of_20_bytes_of_2_minutes",
     [] {
         WavFormat format = msAdpcm(1, 8000, 256);
         format.extension.resize(2);
         return simpleWav(format, 256 * 1000);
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

// The check counts what SDL's loader hands the mixer, not more and not
// less: whether it decodes the bytes at all, and the frames, channels,
// rate and sample size it gives, for every encoding and header SDL reads,
// and the ones it refuses.
struct ShapeCase {
    const char* name;
    Bytes (*bytes)();
};

class SoundShapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(SoundShapes, AreWhatSdlHandsTheMixer)
{
    Bytes wav = exactly(GetParam().bytes());
    checkSound(wav);  // the bytes as the loader is handed them
    const SoundShape shape = soundShape(wav);
    SDL_AudioSpec loaded{};
    Uint32 length = 0;
    const bool decoded = loadedBySdl(wav, loaded, length);
    ASSERT_EQ(shape.decodable, decoded) << SDL_GetError();
    if (decoded) {
        const int sampleBytes = SDL_AUDIO_BITSIZE(loaded.format) / 8;
        EXPECT_EQ(shape.channels, loaded.channels);
        EXPECT_EQ(shape.rate, static_cast<Uint32>(loaded.freq));
        EXPECT_EQ(shape.sampleBytes, sampleBytes);
        EXPECT_EQ(shape.frames, Sint64{length} / (Sint64{sampleBytes} * loaded.channels));
    }
}

WavFormat withBlockAlign(WavFormat format, std::uint16_t blockAlign)
{
    format.blockAlign = blockAlign;
    return format;
}

// MS ADPCM's header with one of its fields set, `at` bytes into its
// extension (after the size): the samples per block (at 2), the count of
// coefficient pairs (4) or the first coefficient (6).
WavFormat msAdpcmWith(std::uint16_t channels, std::uint16_t blockAlign, size_t at,
                      std::uint16_t value)
{
    WavFormat format = msAdpcm(channels, 8000, blockAlign);
    format.extension[at - 2] = static_cast<std::uint8_t>(value);
    format.extension[at - 1] = static_cast<std::uint8_t>(value >> 8);
    return format;
}

WavFormat imaAdpcmOf(std::uint16_t channels, std::uint16_t blockAlign, std::uint16_t perBlock,
                     std::uint16_t bits = 4)
{
    WavFormat format = imaAdpcm(channels, 8000, blockAlign);
    format.bits = bits;
    format.extension[0] = static_cast<std::uint8_t>(perBlock);
    format.extension[1] = static_cast<std::uint8_t>(perBlock >> 8);
    return format;
}

Bytes withFormat(const WavFormat& format, std::uint32_t bytes)
{
    return simpleWav(format, bytes);
}

// A format chunk of `length` bytes, its fields as `format` has them, then
// no samples, and the file's end: SDL reads no field beyond the chunk, and
// the check none beyond the file.
Bytes aFormatOfThenTheEnd(const WavFormat& format, std::uint32_t length)
{
    Bytes fmt = formatChunk(format);
    fmt.resize(8 + length);
    for (int i = 0; i < 4; ++i) {
        fmt[4 + static_cast<size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    const Bytes data = wavChunk("data", {});
    fmt.insert(fmt.end(), data.begin(), data.end());
    return wavOf(fmt);
}

const ShapeCase SHAPE_CASES[] = {
    {"pcm_8_bit", [] { return withFormat(pcm(1, 8000, 8), 101); }},
    {"pcm_16_bit_stereo_with_part_of_a_frame", [] { return withFormat(pcm(2, 8000, 16), 103); }},
    {"pcm_24_bit", [] { return withFormat(pcm(2, 8000, 24), 66); }},
    {"pcm_32_bit", [] { return withFormat(pcm(1, 8000, 32), 64); }},
    {"pcm_16_bit_stereo_in_blocks_of_a_byte",
     [] { return withFormat(withBlockAlign(pcm(2, 8000, 16), 1), 103); }},
    {"pcm_16_bit_stereo_in_blocks_of_2_bytes",
     [] { return withFormat(withBlockAlign(pcm(2, 8000, 16), 2), 103); }},
    {"pcm_24_bit_stereo_in_blocks_of_a_byte",
     [] { return withFormat(withBlockAlign(pcm(2, 8000, 24), 1), 100); }},
    {"pcm_24_bit_stereo_in_blocks_of_2_bytes",
     [] { return withFormat(withBlockAlign(pcm(2, 8000, 24), 2), 100); }},
    {"pcm_in_blocks_larger_than_a_frame",
     [] { return withFormat(withBlockAlign(pcm(1, 8000, 16), 4), 100); }},
    {"pcm_12_bit", [] { return withFormat(pcm(1, 8000, 12), 100); }},
    {"float_32_bit",
     [] {
         return withFormat({3, 2, 8000, 32, 0, {}}, 100);
     }},
    {"float_64_bit",
     [] {
         return withFormat({3, 1, 8000, 64, 0, {}}, 100);
     }},
    {"a_law",
     [] {
         return withFormat({6, 2, 8000, 8, 0, {}}, 101);
     }},
    {"mu_law_in_blocks_of_2_bytes",
     [] {
         return withFormat({7, 1, 8000, 8, 2, {}}, 100);
     }},
    {"mu_law_of_16_bits",
     [] {
         return withFormat({7, 1, 8000, 16, 0, {}}, 100);
     }},
    {"ima_adpcm", [] { return withFormat(imaAdpcm(1, 8000, 256), 256 * 3 + 100); }},
    {"ima_adpcm_of_header_only_blocks", [] { return withFormat(imaAdpcm(1, 8000, 4), 41); }},
    {"ima_adpcm_of_header_only_stereo_blocks", [] { return withFormat(imaAdpcm(2, 8000, 8), 80); }},
    {"ima_adpcm_of_3_channels", [] { return withFormat(imaAdpcm(3, 8000, 24), 240); }},
    {"ima_adpcm_of_fewer_samples_than_its_blocks_hold",
     [] { return withFormat(imaAdpcmOf(1, 256, 100), 1024); }},
    {"ima_adpcm_of_more_samples_than_its_blocks_hold",
     [] { return withFormat(imaAdpcmOf(1, 256, 506), 1024); }},
    {"ima_adpcm_in_blocks_of_6_bytes", [] { return withFormat(imaAdpcmOf(1, 6, 0), 60); }},
    {"ima_adpcm_in_blocks_smaller_than_their_header",
     [] { return withFormat(imaAdpcmOf(2, 4, 0), 60); }},
    {"ima_adpcm_of_3_bits", [] { return withFormat(imaAdpcmOf(1, 256, 0, 3), 1024); }},
    {"ima_adpcm_without_samples_per_block", [] { return withFormat(imaAdpcmOf(1, 256, 0), 600); }},
    {"ms_adpcm", [] { return withFormat(msAdpcm(1, 8000, 256), 256 * 3 + 100); }},
    {"ms_adpcm_stereo", [] { return withFormat(msAdpcm(2, 8000, 512), 1024); }},
    {"ms_adpcm_of_header_only_blocks", [] { return withFormat(msAdpcm(1, 8000, 7), 71); }},
    {"ms_adpcm_of_header_only_stereo_blocks", [] { return withFormat(msAdpcm(2, 8000, 14), 140); }},
    {"ms_adpcm_of_3_channels", [] { return withFormat(msAdpcm(3, 8000, 63), 630); }},
    {"ms_adpcm_of_one_sample_a_block", [] { return withFormat(msAdpcmWith(1, 256, 2, 1), 512); }},
    {"ms_adpcm_of_fewer_samples_than_its_blocks_hold",
     [] { return withFormat(msAdpcmWith(1, 256, 2, 300), 512); }},
    {"ms_adpcm_of_more_samples_than_its_blocks_hold",
     [] { return withFormat(msAdpcmWith(1, 256, 2, 501), 512); }},
    {"ms_adpcm_without_samples_per_block",
     [] { return withFormat(msAdpcmWith(1, 256, 2, 0), 512); }},
    {"ms_adpcm_of_6_coefficients", [] { return withFormat(msAdpcmWith(1, 256, 4, 6), 512); }},
    {"ms_adpcm_of_8_coefficients_7_given",
     [] { return withFormat(msAdpcmWith(1, 256, 4, 8), 512); }},
    {"ms_adpcm_of_another_first_coefficient",
     [] { return withFormat(msAdpcmWith(1, 256, 6, 255), 512); }},
    {"ms_adpcm_with_a_short_extension",
     [] {
         WavFormat format = msAdpcm(1, 8000, 256);
         format.extension.resize(4);  // its size says 4: 22 bytes in all
         return withFormat(format, 512);
     }},
    {"ms_adpcm_format_of_20_bytes",
     [] {
         WavFormat format = msAdpcm(1, 8000, 256);
         format.extension.resize(2);
         return withFormat(format, 512);
     }},
    {"extensible_pcm", [] { return withFormat(extensible(1, {}, 2, 8000, 16, 4, 16), 100); }},
    {"extensible_float", [] { return withFormat(extensible(3, {}, 1, 8000, 32, 4, 32), 100); }},
    {"extensible_mu_law", [] { return withFormat(extensible(7, {}, 1, 8000, 8, 1, 8), 100); }},
    {"extensible_ima_adpcm", [] { return withFormat(extensible(0x11), 1024); }},
    {"extensible_ima_adpcm_of_its_own_samples_per_block",
     [] { return withFormat(extensible(0x11, {}, 1, 8000, 4, 256, 200), 1024); }},
    {"extensible_ima_adpcm_of_header_only_blocks",
     [] { return withFormat(extensible(0x11, {}, 1, 8000, 4, 4, 1), 40); }},
    {"extensible_ms_adpcm",
     [] { return withFormat(extensible(2, {}, 1, 8000, 4, 256, 500), 512); }},
    {"extensible_of_an_unknown_code", [] { return withFormat(extensible(0x55), 1024); }},
    {"extensible_of_an_unknown_guid", [] { return withFormat(extensible(1, Bytes(14, 7)), 1024); }},
    {"extensible_with_cb_size_21",
     [] {
         WavFormat format = extensible(1, {}, 2, 8000, 16, 4, 16);
         format.extension.pop_back();
         return withFormat(format, 100);
     }},
    // The file ends where the extensible header's GUID would be.
    {"extensible_format_of_26_bytes_at_the_end",
     [] { return aFormatOfThenTheEnd(extensible(1, {}, 2, 8000, 16, 4, 16), 26); }},
    {"ms_adpcm_format_of_22_bytes_at_the_end",
     [] { return aFormatOfThenTheEnd(msAdpcm(1, 8000, 256), 22); }},
    {"format_of_16_bytes_at_the_end", [] { return aFormatOfThenTheEnd(pcm(2, 8000, 16), 16); }},
    // Its samples per block would be read from the data chunk's name.
    {"ima_adpcm_format_of_16_bytes",
     [] {
         Bytes fmt = formatChunk(imaAdpcm(1, 8000, 256));
         fmt.resize(8 + 16);
         fmt[4] = 16;
         const Bytes data = wavChunk("data", Bytes(1024));
         fmt.insert(fmt.end(), data.begin(), data.end());
         return wavOf(fmt);
     }},
    {"mpeg",
     [] {
         return withFormat({0x55, 2, 8000, 0, 1, {}}, 100);
     }},
    {"pcm_of_256_channels", [] { return withFormat(pcm(256, 8000, 8), 1024); }},
    {"no_data", [] { return wavOf(formatChunk(pcm(1, 8000, 8))); }},
    {"data_before_the_format",
     [] {
         Bytes chunks = wavChunk("data", Bytes(100));
         const Bytes fmt = formatChunk(pcm(1, 8000, 8));
         chunks.insert(chunks.end(), fmt.begin(), fmt.end());
         return wavOf(chunks);
     }},
    {"claims_more_than_it_holds_in_ima_adpcm",
     [] { return simpleWav(imaAdpcm(1, 8000, 256), 1000, 100000); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, SoundShapes, testing::ValuesIn(SHAPE_CASES), CaseName());

// Files that SDL, told so by the environment, would decode beyond what
// the check counted.
class WaveSettings : public testing::Test {
protected:
    void SetUp() override
    {
        SDL_setenv("SDL_WAVE_RIFF_CHUNK_SIZE", "ignore", 1);
        SDL_setenv("SDL_WAVE_TRUNCATION", "dropframe", 1);
        SDL_setenv("SDL_WAVE_FACT_CHUNK", "truncate", 1);
        SDL_setenv("SDL_WAVE_CHUNK_LIMIT", "100000", 1);
        pinSdlWaveSettings();
    }
    void TearDown() override
    {
        for (const char* name : {"SDL_WAVE_RIFF_CHUNK_SIZE", "SDL_WAVE_TRUNCATION",
                                 "SDL_WAVE_FACT_CHUNK", "SDL_WAVE_CHUNK_LIMIT"}) {
            SDL_setenv(name, "", 1);
        }
    }
};

TEST_F(WaveSettings, CannotWidenWhatSdlDecodes)
{
    // A RIFF chunk of 4 bytes, then two minutes of samples beyond it.
    Bytes beyondTheRiff = simpleWav(pcm(1, 8000, 8), 8000 * 120);
    beyondTheRiff[4] = 4;
    std::fill(beyondTheRiff.begin() + 5, beyondTheRiff.begin() + 8, 0);
    // Blocks cut short, which SDL decodes in part when told to.
    const Bytes cutBlocks = simpleWav(imaAdpcm(1, 8000, 256), 256 * 4 + 200);
    // A fact chunk saying fewer samples than there are.
    Bytes fact = wavChunk("fact", {10, 0, 0, 0});
    Bytes withFact = formatChunk(imaAdpcm(1, 8000, 256));
    withFact.insert(withFact.end(), fact.begin(), fact.end());
    const Bytes samples = wavChunk("data", Bytes(1024));
    withFact.insert(withFact.end(), samples.begin(), samples.end());
    // More chunks than SDL searches by default.
    Bytes manyChunks;
    for (int i = 0; i < 10001; ++i) {
        const Bytes empty = wavChunk("junk", {});
        manyChunks.insert(manyChunks.end(), empty.begin(), empty.end());
    }
    const Bytes rest = simpleWav(pcm(1, 8000, 8), 8000 * 120);
    manyChunks.insert(manyChunks.end(), rest.begin() + 12, rest.end());
    for (Bytes wav : {beyondTheRiff, cutBlocks, wavOf(withFact), wavOf(manyChunks)}) {
        EXPECT_EQ(checkSound(wav), "");
        const SoundShape shape = soundShape(wav);
        SDL_AudioSpec loaded{};
        Uint32 length = 0;
        const bool decoded = loadedBySdl(wav, loaded, length);
        ASSERT_EQ(shape.decodable, decoded);
        if (decoded) {
            EXPECT_EQ(shape.frames,
                      Sint64{length} / (SDL_AUDIO_BITSIZE(loaded.format) / 8 * loaded.channels));
        }
    }
}

// The mixer converts every sound the check lets through to its own format
// in a buffer whose length is an int: the sounds that grow the most, at
// the limits, convert to the length they should.
struct MixerCase {
    const char* name;
    WavFormat format;
    std::uint32_t bytes;
    Sint64 frames;
};

class MixerConversion : public testing::TestWithParam<MixerCase> {
protected:
    static void SetUpTestSuite()
    {
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_EQ(openMixer(), 0) << SDL_GetError();
        pinSdlWaveSettings();
    }
    static void TearDownTestSuite()
    {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
};

TEST_P(MixerConversion, SoundsAtTheLimitsConvertToTheLengthTheyShould)
{
    Bytes wav = simpleWav(GetParam().format, GetParam().bytes);
    ASSERT_EQ(checkSound(wav), "");
    ASSERT_EQ(soundShape(wav).frames, GetParam().frames);
    Mix_Chunk* chunk =
        Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1);
    ASSERT_NE(chunk, nullptr) << SDL_GetError();
    const double expected = static_cast<double>(GetParam().frames) * MIXER_RATE /
                            GetParam().format.rate * MIXER_CHANNELS * 2;
    EXPECT_NEAR(chunk->alen, expected, expected * 0.01 + 64);
    Mix_FreeChunk(chunk);
}

const MixerCase MIXER_CASES[] = {
    // A minute at 1 Hz: each 8-bit sample becomes 44,100 frames of stereo.
    {"u8_at_1_hz", pcm(1, 1, 8), 60, 60},
    {"ima_adpcm_of_header_only_blocks_at_1_hz", imaAdpcm(1, 1, 4), 60 * 4, 60},
    {"ms_adpcm_of_header_only_blocks_at_1_hz", msAdpcm(1, 1, 7), 30 * 7, 60},
    // Just under the mixer's rate, resampled at twice the room.
    {"u8_at_44099_hz", pcm(1, 44099, 8), 44099 * 60, Sint64{44099} * 60},
    {"u8_at_22049_hz", pcm(1, 22049, 8), 22049 * 60, Sint64{22049} * 60},
    // At the sample limit.
    {"u8_at_139810_hz", pcm(1, 139810, 8), 139810 * 60, Sint64{139810} * 60},
    {"u8_of_8_channels_at_17476_hz", pcm(8, 17476, 8), 17476 * 8 * 60, Sint64{17476} * 60},
};

INSTANTIATE_TEST_SUITE_P(Cases, MixerConversion, testing::ValuesIn(MIXER_CASES), CaseName());

}  // namespace
