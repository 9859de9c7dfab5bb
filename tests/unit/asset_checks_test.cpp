/*
 * Tests the checks on picture and sound files by the words of their answers, where an empty answer
 * lets the file in. Small builders put together JPEG and WAV bytes that claim given sizes, scans
 * or lengths, and tables of named cases hand these to checkJpeg and checkWav through an SDL stream
 * over memory. The last fixture works on disk instead, where checkPictureFile and checkSoundFile
 * also have to judge what kind of file a path leads to.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/asset_checks.h"

namespace {

using Bytes = std::vector<Uint8>;

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A JPEG of markers only: start of image, an application segment, a frame
// header with the given components' sampling factors, end of image.
Bytes jpegHeader(int marker, int width, int height, const std::vector<Uint8>& sampling)
{
    Bytes out{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x06, 'J', 'F', 'I', 'F'};
    out.insert(out.end(), {0xFF, 0xFF});  // fill bytes before the next marker
    // The length counts itself (2), the precision (1), height and width (4) and the component
    // count (1), then 3 bytes a component: 17 for three.
    const int length = 8 + 3 * static_cast<int>(sampling.size());
    out.insert(out.end(), {0xFF, static_cast<Uint8>(marker), static_cast<Uint8>(length >> 8),
                           static_cast<Uint8>(length), 8, static_cast<Uint8>(height >> 8),
                           static_cast<Uint8>(height), static_cast<Uint8>(width >> 8),
                           static_cast<Uint8>(width), static_cast<Uint8>(sampling.size())});
    Uint8 id = 1;
    for (const Uint8 factors : sampling) {
        out.insert(out.end(), {id++, factors, 0});
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// The JPEG with scans put in before its end, each with a few coded bytes.
Bytes withScans(int count, Bytes jpeg)
{
    // The length of 8 runs from its own bytes to the 0x00 before 0x12. FF 00 at the end is a coded
    // FF with its stuffed zero, not a marker.
    const Bytes scan{0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x12, 0xFF, 0x00};
    for (int n = 0; n < count; ++n) {
        // The end is taken anew each time, since an insertion can move the vector's memory.
        jpeg.insert(jpeg.end() - 2, scan.begin(), scan.end());
    }
    return jpeg;
}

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
    // The RIFF length stays 0, so the cases that pass also show that the check does not insist on
    // it.
    put32(out, 0);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'L', 'I', 'S', 'T'});
    put32(out, 3);  // odd: padded to 4
    out.insert(out.end(), {'a', 'b', 'c', 0});
    out.insert(out.end(), {'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, encoding);
    put16(out, channels);
    put32(out, rate);
    put32(out, rate * channels * bits / 8);
    put16(out, static_cast<Uint16>(channels * bits / 8));
    put16(out, bits);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, claimed);
    out.resize(out.size() + samples);
    return out;
}

struct ContentCase {
    const char* name;
    Bytes bytes;
    std::string problem;  // words the answer holds; empty: the file may be loaded
};

// GoogleTest finds this through the type's namespace and prints the name instead of the case's
// bytes.
void PrintTo(const ContentCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string check(const std::string& kind, const Bytes& bytes)
{
    // The stream reads straight from the vector, without a copy, so the bytes must outlive it.
    SDL_RWops* file = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    std::string problem = kind == "jpeg" ? checkJpeg(file) : checkWav(file, SDL_RWsize(file));
    SDL_RWclose(file);
    return problem;
}

void expectProblem(const std::string& answer, const std::string& problem)
{
    // Every string contains the empty one, so a search would pass any answer; a case without a
    // problem needs an exact match.
    if (problem.empty()) {
        EXPECT_EQ(answer, "");
    } else {
        EXPECT_NE(answer.find(problem), std::string::npos) << answer;
    }
}

class CheckJpeg : public testing::TestWithParam<ContentCase> {};

TEST_P(CheckJpeg, RefusesWhatIsNoJpegOrWouldTakeTooMuchMemory)
{
    expectProblem(check("jpeg", GetParam().bytes), GetParam().problem);
}

// The high four bits are the horizontal factor, the low four the vertical: 0x22 is 2 by 2.
constexpr Uint8 FULL = 0x11;     // one sample per pixel
constexpr Uint8 QUARTER = 0x22;  // luma of 4:2:0, whose chroma are FULL

// Some cases stand on both sides of a limit: at 6000 x 4000 a progressive picture passes with
// three components and not with four, and 32 scans pass where 33 do not. The 366 MiB of the 8000 x
// 8000 case come to 6 bytes a pixel. The table is filled before main runs, so the picture is read
// then.
const ContentCase JPEG_CASES[] = {
    {"our_picture", readFile(EVENT_LOOP_ASSETS_DIR "/fenwix.jpg"), ""},
    {"photo_6000x4000_420", jpegHeader(0xC0, 6000, 4000, {QUARTER, FULL, FULL}), ""},
    {"progressive_6000x4000_444", jpegHeader(0xC2, 6000, 4000, {FULL, FULL, FULL}), ""},
    {"grey_6000x4000", jpegHeader(0xC0, 6000, 4000, {FULL}), ""},
    {"cmyk_6000x4000_refused", jpegHeader(0xC2, 6000, 4000, {FULL, FULL, FULL, FULL}),
     "claims 6000 x 4000 pixels"},
    {"photo_8000x8000_refused", jpegHeader(0xC0, 8000, 8000, {QUARTER, FULL, FULL}),
     "claims 8000 x 8000 pixels, which would take 366 MiB to decode (the limit is 224 MiB)"},
    {"progressive_with_32_scans", withScans(32, jpegHeader(0xC2, 640, 480, {FULL})), ""},
    {"progressive_with_33_scans", withScans(33, jpegHeader(0xC2, 640, 480, {FULL})),
     "it has 33 scans, more than the limit of 32"},
    {"header_bomb", jpegHeader(0xC1, 65000, 65000, {FULL, FULL, FULL}), "65000 x 65000"},
    {"no_frame_header", {0xFF, 0xD8, 0xFF, 0xD9}, "no JPEG frame header"},
    {"png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13}, "not a JPEG"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CheckJpeg, testing::ValuesIn(JPEG_CASES),
                         [](const testing::TestParamInfo<ContentCase>& param) {
                             return std::string(param.param.name);
                         });

class CheckWav : public testing::TestWithParam<ContentCase> {};

TEST_P(CheckWav, RefusesWhatIsNoWavOrPlaysTooLong)
{
    expectProblem(check("wav", GetParam().bytes), GetParam().problem);
}

// The minute of CD audio is exactly at the limit: 10584000 bytes at 176400 a second play for 60 s.
// At one byte a second, 61 bytes are just beyond it. The chunk with the false claim holds 1000
// bytes, an eighth of a second at its rate, and passes on that.
const ContentCase WAV_CASES[] = {
    {"our_sound", readFile(EVENT_LOOP_ASSETS_DIR "/high.wav"), ""},
    {"a_minute_of_cd_audio", wav(1, 2, 44100, 16, 10584000, 10584000), ""},
    {"a_second_at_one_hertz_per_byte", wav(1, 1, 1, 8, 61, 61), "would play for up to 61 s"},
    // 4-bit ADPCM at 8 kHz: 300 KB play for 75 s.
    {"adpcm_bomb", wav(0x11, 1, 8000, 4, 300000, 300000), "longer than the limit of 60 s"},
    // A data chunk that claims more than the file holds counts what is there.
    {"claims_more_than_it_holds", wav(1, 1, 8000, 8, 1000, 0xFFFFFFFF), ""},
    {"no_sample_rate", wav(1, 1, 0, 8, 1000, 1000), ""},  // the loader's to refuse
    {"jpeg", readFile(EVENT_LOOP_ASSETS_DIR "/fenwix.jpg"), "not a WAV"},
    {"riff_but_no_wave", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, "not a WAV"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CheckWav, testing::ValuesIn(WAV_CASES),
                         [](const testing::TestParamInfo<ContentCase>& param) {
                             return std::string(param.param.name);
                         });

class CheckFile : public testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/event-loop-checks-XXXXXX";
        // mkdtemp writes the name it chose over the X's, so it needs a writable array.
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
    }
    // Links are removed themselves, not followed, so the assets they point to stay.
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string folder;
};

TEST_F(CheckFile, OnlyRegularFilesOfBoundedSizeAreOpened)
{
    const std::string picture = EVENT_LOOP_ASSETS_DIR "/fenwix.jpg";
    const std::string sound = EVENT_LOOP_ASSETS_DIR "/high.wav";
    // Opening a pipe for reading normally waits for a writer, and /dev/zero never ends, so a check
    // that simply opened and read these would hang.
    ASSERT_EQ(mkfifo((folder + "/pipe").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((folder + "/folder").c_str(), 0755), 0);
    ASSERT_EQ(symlink("/dev/zero", (folder + "/zero").c_str()), 0);
    ASSERT_EQ(symlink(picture.c_str(), (folder + "/picture").c_str()), 0);
    ASSERT_EQ(symlink(sound.c_str(), (folder + "/sound").c_str()), 0);
    // Sparse files: large, but taking no room.
    for (const auto& [name, size] : {std::pair{"/big.jpg", MAX_PICTURE_FILE_BYTES + 1},
                                     std::pair{"/big.wav", MAX_SOUND_FILE_BYTES + 1}}) {
        // resize_file needs a file that exists, hence the one byte written first.
        std::ofstream(folder + name).put('x');
        std::filesystem::resize_file(folder + name, static_cast<std::uintmax_t>(size));
    }

    // Inside this loop check is the pointer to the function under test and hides the helper of
    // that name.
    for (auto* check : {&checkPictureFile, &checkSoundFile}) {
        for (const char* name : {"pipe", "folder", "zero"}) {
            EXPECT_EQ((*check)((folder + "/" + name).c_str()), "not a regular file") << name;
        }
        EXPECT_EQ((*check)((folder + "/missing").c_str()), "No such file or directory");
    }
    EXPECT_EQ(checkPictureFile((folder + "/picture").c_str()), "") << "a link to a picture";
    EXPECT_EQ(checkSoundFile((folder + "/sound").c_str()), "") << "a link to a sound";
    EXPECT_EQ(checkPictureFile((folder + "/big.jpg").c_str()),
              "it is larger than the limit of 64 MiB (it has 67108865 bytes)");
    EXPECT_EQ(checkSoundFile((folder + "/big.wav").c_str()),
              "it is larger than the limit of 16 MiB (it has 16777217 bytes)");
}

}  // namespace
