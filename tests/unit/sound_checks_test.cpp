/*
 * Builds WAV files byte by byte in memory, hands each one to checkSound through an SDL stream, and
 * compares the text it returns with what the case expects. An empty answer means accepted;
 * otherwise the answer must contain the case's words. The table mixes generated headers with two
 * asset files, and each row becomes a named test.
 */
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/sound_checks.h"
#include "bytes.h"

namespace {

// Lowest byte first, as RIFF stores numbers: 44100 (0xAC44) becomes 44 AC 00 00.
void put32(Bytes& out, Uint32 v)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<Uint8>(v >> (8 * i)));
    }
}

void put16(Bytes& out, Uint16 v)
{
    out.push_back(static_cast<Uint8>(v));
    out.push_back(static_cast<Uint8>(v >> 8));
}

// A WAV with a list chunk before the format, `samples` bytes of data and a
// data chunk that claims `claimed` bytes.
Bytes wav(Uint16 encoding, Uint16 channels, Uint32 rate, Uint16 bits, Uint32 samples,
          Uint32 claimed)
{
    Bytes out{'R', 'I', 'F', 'F'};
    // The RIFF size stays 0 even in cases that must be accepted, so the check can't rely on it.
    put32(out, 0);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'L', 'I', 'S', 'T'});
    put32(out, 3);  // odd: padded to 4
    out.insert(out.end(), {'a', 'b', 'c', 0});
    out.insert(out.end(), {'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, encoding);
    put16(out, channels);
    put32(out, rate);
    // Multiplying before dividing keeps 4-bit formats right: 8000 * 1 * 4 / 8 = 4000 bytes a
    // second, so 300000 bytes last 75 s; bits / 8 first would give 0.
    put32(out, rate * channels * bits / 8);
    put16(out, static_cast<Uint16>(channels * bits / 8));
    put16(out, bits);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, claimed);
    out.resize(out.size() + samples);
    return out;
}

struct SoundCase {
    const char* name;
    Bytes bytes;
    std::string problem;  // words the answer holds; empty: the sound may be loaded
};

void PrintTo(const SoundCase& c, std::ostream* os)
{
    *os << c.name;
}

class CheckSound : public testing::TestWithParam<SoundCase> {};

TEST_P(CheckSound, RefusesWhatIsNoWavOrPlaysTooLong)
{
    // The stream reads the parameter's bytes in place, so they must outlive it.
    SDL_RWops* file =
        SDL_RWFromConstMem(GetParam().bytes.data(), static_cast<int>(GetParam().bytes.size()));
    const std::string answer = checkSound(file);
    SDL_RWclose(file);
    if (GetParam().problem.empty()) {
        EXPECT_EQ(answer, "");
    } else {
        EXPECT_NE(answer.find(GetParam().problem), std::string::npos) << answer;
    }
}

// 10584000 bytes at 176400 a second are exactly 60 s, so the limit itself is still allowed.
const SoundCase SOUND_CASES[] = {
    {"our_sound", readBytes(EVENT_LOOP_ASSETS_DIR "/high.wav"), ""},
    {"a_minute_of_cd_audio", wav(1, 2, 44100, 16, 10584000, 10584000), ""},
    {"a_second_at_one_hertz_per_byte", wav(1, 1, 1, 8, 61, 61), "would play for up to 61 s"},
    // 4-bit ADPCM at 8 kHz: 300 KB play for 75 s.
    {"adpcm_bomb", wav(0x11, 1, 8000, 4, 300000, 300000), "longer than the limit of 60 s"},
    // What a data chunk claims beyond the file's end is not counted.
    {"claims_more_than_it_holds", wav(1, 1, 8000, 8, 1000, 0xFFFFFFFF), ""},
    {"no_bits_per_sample", wav(1, 2, 44100, 0, 1000, 1000),
     "its header is invalid (2 channels, 44100 Hz, 0 bits per sample)"},
    {"no_channels", wav(1, 0, 44100, 16, 1000, 1000), "its header is invalid (0 channels"},
    {"no_sample_rate", wav(1, 1, 0, 8, 1000, 1000), "its header is invalid (1 channels, 0 Hz"},
    {"jpeg", readBytes(EVENT_LOOP_ASSETS_DIR "/fenwix.jpg"), "not a WAV"},
    {"riff_but_no_wave", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, "not a WAV"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CheckSound, testing::ValuesIn(SOUND_CASES),
                         [](const testing::TestParamInfo<SoundCase>& param) {
                             // Test names must be unique and use only letters, digits and
                             // underscores.
                             return std::string(param.param.name);
                         });

}  // namespace
