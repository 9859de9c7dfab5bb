/*
 * Checks the examination a picture gets before it is decoded. The helpers make small JPEGs in
 * memory and alter their bytes, and check and factsOf hand the bytes over as an SDL file. The
 * table test compares checkPicture's answer with the words expected, where an empty answer lets
 * the picture through. The last test looks at the single facts that readPictureFacts collects.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/picture_checks.h"
#include "jpeg_edits.h"
#include "jpeg_maker.h"

namespace {

Bytes withFrameByte(Bytes jpeg, size_t offset, std::uint8_t value)
{
    // Offsets count from the marker's 0xFF: 1 is the marker's type, 2 and 3 the segment's length,
    // 4 the sample precision. The bytes came in by value, so the caller's picture stays as it was.
    jpeg[frameHeaderAt(jpeg) + offset] = value;
    return jpeg;
}

Bytes beforeEnd(const Bytes& jpeg, const Bytes& bytes)
{
    // The last two bytes are taken to be the end marker, so the picture must have nothing after
    // it.
    return insertedAt(jpeg, jpeg.size() - 2, bytes);
}

// A comment segment holding the given bytes.
Bytes comment(const Bytes& text)
{
    // A segment's length counts its own two bytes but not the two of the marker. A text of 100
    // bytes gives a length of 102 and a segment of 104. The field has 16 bits, so the text may
    // hold at most 65533 bytes.
    const size_t length = text.size() + 2;
    Bytes segment(length + 2);
    segment[0] = 0xFF;
    segment[1] = 0xFE;
    segment[2] = static_cast<std::uint8_t>(length >> 8);
    segment[3] = static_cast<std::uint8_t>(length);
    std::copy(text.begin(), text.end(), segment.begin() + 4);
    return segment;
}

Bytes small(Coding coding, int components = 3)
{
    JpegRecipe recipe;
    recipe.width = 64;
    recipe.height = 48;
    recipe.components = components;
    recipe.coding = coding;
    return makeJpeg(recipe);
}

PictureFacts factsOf(const Bytes& bytes)
{
    // SDL reads straight from the vector without copying it, so the bytes must live until the file
    // is closed. Closing frees only SDL's handle.
    SDL_RWops* file = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    PictureFacts facts = readPictureFacts(file);
    SDL_RWclose(file);
    return facts;
}

std::string check(const Bytes& bytes)
{
    SDL_RWops* file = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    std::string problem = checkPicture(file);
    SDL_RWclose(file);
    return problem;
}

// One picture and the answer it should get. A plain function pointer is enough for the maker,
// since the lambdas in the table capture nothing.
struct PictureCase {
    const char* name;
    Bytes (*bytes)();     // made when its test runs, not whenever the tests are listed
    std::string problem;  // words the answer holds; empty: the picture may be decoded
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const PictureCase& c, std::ostream* os)
{
    *os << c.name;
}

class CheckPicture : public testing::TestWithParam<PictureCase> {};

TEST_P(CheckPicture, DecodesWhatTheDecoderCanAffordAndNamesWhyNot)
{
    const std::string answer = check(GetParam().bytes());
    if (GetParam().problem.empty()) {
        EXPECT_EQ(answer, "");
    } else {
        // Only part of the answer is compared, so a case can leave out figures such as an
        // estimated time.
        EXPECT_NE(answer.find(GetParam().problem), std::string::npos) << "answer: " << answer;
    }
}

JpegRecipe photo(Coding coding, bool fullChroma)
{
    JpegRecipe recipe;
    recipe.width = 6000;
    recipe.height = 4000;
    recipe.coding = coding;
    recipe.fullChroma = fullChroma;
    recipe.quality = 75;
    return recipe;
}

// A 6000 x 4300 frame over 20 MB of arithmetic-coded data: about 4 s here.
Bytes slowArithmetic()
{
    return withCodedFiller(withSize(small(Coding::arithmetic), 6000, 4300), 20u << 20);
}

// A small colour progressive picture has ten scans, so 22 repeats of the last reach the limit of
// 32 exactly and 23 exceed it. Sides of 65000 are below libjpeg's own maximum of 65500, so that
// refusal comes from the estimate of the cost, while 65535 is turned down by libjpeg itself.
const PictureCase PICTURE_CASES[] = {
    {"our_picture", [] { return readBytes(EVENT_LOOP_ASSETS_DIR "/fenwix.jpg"); }, ""},
    {"baseline", [] { return small(Coding::baseline); }, ""},
    {"progressive", [] { return small(Coding::progressive); }, ""},
    {"arithmetic", [] { return small(Coding::arithmetic); }, ""},
    {"grey", [] { return small(Coding::progressive, 1); }, ""},
    {"cmyk", [] { return small(Coding::baseline, 4); }, ""},
    {"progressive_photo_6000x4000", [] { return makeJpeg(photo(Coding::progressive, false)); }, ""},
    {"full_colour_photo_6000x4000", [] { return makeJpeg(photo(Coding::baseline, true)); }, ""},
    // Phones' motion photos: a video after the picture's end.
    {"data_after_the_end",
     [] {
         Bytes jpeg = small(Coding::progressive);
         // The tail opens with the bytes of a scan marker, so a search that ran on past the end
         // marker would count scans that are not there.
         Bytes tail = repeated({0xFF, 0xDA, 0x00, 0x10, 0xFF, 0xD8}, 100000);
         jpeg.insert(jpeg.end(), tail.begin(), tail.end());
         return jpeg;
     },
     ""},
    {"scan_markers_inside_a_comment",
     [] {
         return beforeEnd(small(Coding::progressive), comment(repeated({0xFF, 0xDA}, 50)));
     },
     ""},
    {"32_scans", [] { return withRepeatedLastScan(small(Coding::progressive), 22); }, ""},
    {"33_scans", [] { return withRepeatedLastScan(small(Coding::progressive), 23); },
     "it has 33 scans, more than the limit of 32"},
    {"header_bomb", [] { return withSize(small(Coding::baseline), 65000, 65000); },
     "it claims 65000 x 65000 pixels, which would take"},
    {"frame_hidden_behind_stray_bytes",
     [] { return behindStrayBytes(withSize(small(Coding::baseline), 26000, 26000)); },
     "it claims 26000 x 26000 pixels"},
    {"too_slow_to_decode", slowArithmetic, "would take about"},
    // In libjpeg's own words:
    {"sides_of_65535", [] { return withSize(small(Coding::baseline), 65535, 65535); },
     "Maximum supported image dimension is 65500 pixels"},
    {"twelve_bit", [] { return withFrameByte(small(Coding::baseline), 4, 12); },
     "Unsupported JPEG data precision 12"},
    {"lossless", [] { return withFrameByte(small(Coding::baseline), 1, 0xC3); },
     "Unsupported JPEG process: SOF type 0xc3"},
    {"hierarchical", [] { return withFrameByte(small(Coding::baseline), 1, 0xC5); },
     "Unsupported JPEG process: SOF type 0xc5"},
    {"second_frame_header_after_a_scan",
     [] {
         const Bytes jpeg = small(Coding::progressive);
         const size_t frame = frameHeaderAt(jpeg);
         // The length is stored high byte first, and the added 2 covers the marker. A header for
         // three components has length 17 and takes 19 bytes.
         const size_t length = static_cast<size_t>(jpeg[frame + 2] << 8 | jpeg[frame + 3]) + 2;
         return beforeEnd(jpeg, Bytes(jpeg.begin() + static_cast<std::ptrdiff_t>(frame),
                                      jpeg.begin() + static_cast<std::ptrdiff_t>(frame + length)));
     },
     "two SOF markers"},
    {"tables_only",
     [] {
         // Just a start marker and an end marker, with no frame between them.
         return Bytes{0xFF, 0xD8, 0xFF, 0xD9};
     },
     "JPEG datastream contains no image"},
    {"png", [] { return Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13}; },
     "not a JPEG"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CheckPicture, testing::ValuesIn(PICTURE_CASES),
                         [](const testing::TestParamInfo<PictureCase>& param) {
                             // These become parts of test names, so they must be unique and hold
                             // only letters, digits and underscores.
                             return std::string(param.param.name);
                         });

// The scans are counted as the decoder meets them: not the coded FF 00 or
// restart markers inside them, nor anything after the picture's end.
TEST(PictureFacts, AreTheDecodersOwn)
{
    // Size and components are left at the recipe's defaults, which the checks below expect to be
    // 640 x 480 in three components.
    JpegRecipe recipe;
    recipe.coding = Coding::progressive;
    recipe.noise = true;
    recipe.restarts = true;
    Bytes jpeg = makeJpeg(recipe);
    // Taken before the tail is added, so the upper bound on codedBytes below also fails if the
    // tail is counted.
    const size_t size = jpeg.size();
    jpeg.insert(jpeg.end(), {0xFF, 0xDA, 0x00, 0x04, 0xFF, 0xD9});

    const PictureFacts facts = factsOf(jpeg);
    EXPECT_EQ(facts.problem, "");
    EXPECT_EQ(facts.width, 640);
    EXPECT_EQ(facts.height, 480);
    EXPECT_EQ(facts.components, 3);
    EXPECT_TRUE(facts.progressive);
    EXPECT_FALSE(facts.arithmetic);
    EXPECT_EQ(facts.scans, 10);  // the encoder's own progression for colour
    // Noise compresses badly, so the coded data makes up over nine tenths of the file. Headers and
    // tables take the rest, which keeps the count below the full size.
    EXPECT_GT(facts.codedBytes, static_cast<Sint64>(size) * 9 / 10);
    EXPECT_LT(facts.codedBytes, static_cast<Sint64>(size));
}

}  // namespace
