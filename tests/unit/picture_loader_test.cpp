#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "asset_file.h"
#include "drawing.h"
#include "jpeg_edits.h"
#include "jpeg_maker.h"
#include "named_cases.h"
#include "picture_loader.h"
#include "problems.h"
#include "temp_folder.h"

namespace {

using namedCases::operator<<;

using Surface = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

struct Decoded {
    Surface surface{nullptr, SDL_FreeSurface};
    std::string problem;
    bool cut = false;
};

// Decoded as the program decodes it: from a file of its own, with the
// budget given (by default, time enough for anything).
Decoded decode(const Bytes& bytes, DecodeBudget budget = {100.0, {}})
{
    const TempFolder folder;
    PlatformFile file;
    const std::string problem = openForReading(folder.write("picture.jpg", bytes).c_str(), file);
    if (!problem.empty()) {
        throw std::runtime_error(problem);
    }
    DecodedPicture picture = decodePicture(file, std::move(budget));
    Decoded decoded;
    decoded.surface.reset(picture.surface);
    decoded.problem = picture.problem.reason +
                      (picture.problem.details.empty() ? "" : " (" + picture.problem.details + ")");
    decoded.cut = picture.cut;
    return decoded;
}

Bytes withFrameByte(Bytes jpeg, size_t offset, std::uint8_t value)
{
    jpeg[frameHeaderAt(jpeg) + offset] = value;
    return jpeg;
}

Bytes beforeEnd(const Bytes& jpeg, const Bytes& bytes)
{
    return insertedAt(jpeg, jpeg.size() - 2, bytes);
}

// A segment of the given marker holding `length - 2` bytes.
Bytes segment(std::uint8_t marker, size_t length)
{
    Bytes bytes(length + 2, 'x');
    bytes[0] = 0xFF;
    bytes[1] = marker;
    bytes[2] = static_cast<std::uint8_t>(length >> 8);
    bytes[3] = static_cast<std::uint8_t>(length);
    return bytes;
}

Bytes comment(const Bytes& text)
{
    Bytes bytes = segment(0xFE, text.size() + 2);
    std::copy(text.begin(), text.end(), bytes.begin() + 4);
    return bytes;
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

struct PictureCase {
    const char* name;
    Bytes (*bytes)();     // made when its test runs, not whenever the tests are listed
    std::string problem;  // words the answer holds; empty: the picture is decoded
};

class DecodePicture : public testing::TestWithParam<PictureCase> {};

TEST_P(DecodePicture, DecodesWhatTheDecoderCanAffordAndNamesWhyNot)
{
    const Decoded decoded = decode(GetParam().bytes());
    if (GetParam().problem.empty()) {
        EXPECT_EQ(decoded.problem, "");
        EXPECT_NE(decoded.surface, nullptr);
        EXPECT_FALSE(decoded.cut);
    } else {
        EXPECT_EQ(decoded.surface, nullptr);
        EXPECT_NE(decoded.problem.find(GetParam().problem), std::string::npos)
            << "answer: " << decoded.problem;
    }
}

// Pictures of one colour component, so that their sides in 8-pixel blocks
// make the memory easy to count: 3 bytes a pixel decoded and 2 of
// coefficients, against the limit of 224 MiB.
Bytes greyOf(int width, int height)
{
    return withSize(small(Coding::progressive, 1), width, height);
}

// Four components: 4 bytes a pixel decoded and 8 of coefficients.
Bytes cmykOf(int width, int height)
{
    return withSize(small(Coding::progressive, 4), width, height);
}

// The start of the sentence for a picture too large to decode.
std::string claims(unsigned width, unsigned height)
{
    const std::string sentence = tooLargeToDecode(width, height, 0, 0);
    return sentence.substr(0, sentence.find(", which"));
}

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
    // Camera metadata larger than a read, across the reads' boundaries.
    {"exif_blocks_across_reads",
     [] {
         Bytes metadata;
         for (const size_t length : {size_t{20000}, size_t{65533}, size_t{30000}, size_t{65533}}) {
             const Bytes app1 = segment(0xE1, length);
             metadata.insert(metadata.end(), app1.begin(), app1.end());
         }
         return insertedAt(small(Coding::baseline), 2, metadata);
     },
     ""},
    // One ordinary block of camera metadata, longer than what the first
    // read holds of it.
    {"one_exif_block_after_the_start",
     [] { return insertedAt(small(Coding::baseline), 2, segment(0xE1, 65533)); }, ""},
    {"fill_bytes_before_the_markers",
     [] {
         const Bytes jpeg = small(Coding::progressive);
         return insertedAt(jpeg, frameHeaderAt(jpeg), {0xFF, 0xFF, 0xFF});
     },
     ""},
    {"a_million_empty_comments_before_the_frame",
     [] {
         return insertedAt(small(Coding::progressive), 2,
                           repeated({0xFF, 0xFE, 0x00, 0x02}, 1 << 20));
     },
     ""},
    {"a_million_empty_comments_after_the_scans",
     [] {
         return beforeEnd(small(Coding::progressive), repeated({0xFF, 0xFE, 0x00, 0x02}, 1 << 20));
     },
     ""},
    {"32_scans", [] { return withRepeatedLastScan(small(Coding::progressive), 22); }, ""},
    {"33_scans", [] { return withRepeatedLastScan(small(Coding::progressive), 23); },
     tooManyScans(MAX_PICTURE_SCANS)},
    {"10000_scans", [] { return withRepeatedLastScan(small(Coding::progressive), 10000); },
     tooManyScans(MAX_PICTURE_SCANS)},
    // Memory on both sides of the limit: 5 x 8192 x 5728 bytes fit, 5736 rows do not.
    {"grey_just_within_the_memory", [] { return greyOf(8192, 5728); }, ""},
    {"grey_just_beyond_the_memory", [] { return greyOf(8192, 5736); },
     // 3 bytes a pixel decoded, 2 a sample of coefficients: 224.06 MiB.
     tooLargeToDecode(8192, 5736, Sint64{8192} * 5736 * 5, MAX_PICTURE_DECODE_BYTES)},
    // 12 x 4096 x 4776 fit, 4784 rows do not.
    {"cmyk_just_within_the_memory", [] { return cmykOf(4096, 4776); }, ""},
    {"cmyk_just_beyond_the_memory", [] { return cmykOf(4096, 4784); }, claims(4096, 4784)},
    // Colour at 4:2:0, whose blocks are counted in whole rows of MCUs:
    // 6056 x 6448 fit, 6456 rows do not.
    {"colour_at_4_2_0_just_within_the_memory",
     [] { return withSize(small(Coding::progressive), 6056, 6448); }, ""},
    {"colour_at_4_2_0_just_beyond_the_memory",
     [] { return withSize(small(Coding::progressive), 6056, 6456); }, claims(6056, 6456)},
    {"header_bomb", [] { return withSize(small(Coding::baseline), 65000, 65000); },
     claims(65000, 65000)},
    {"frame_hidden_behind_stray_bytes",
     [] { return behindStrayBytes(withSize(small(Coding::baseline), 26000, 26000)); },
     claims(26000, 26000)},
    // In libjpeg's own words:
    {"sides_of_65535", [] { return withSize(small(Coding::baseline), 65535, 65535); },
     "Maximum supported image dimension is 65500 pixels"},
    {"twelve_bit", [] { return withFrameByte(small(Coding::baseline), 4, 12); },
     "Unsupported JPEG data precision 12"},
    {"lossless", [] { return withFrameByte(small(Coding::baseline), 1, 0xC3); },
     "Unsupported JPEG process: SOF type 0xc3"},
    {"hierarchical", [] { return withFrameByte(small(Coding::baseline), 1, 0xC5); },
     "Unsupported JPEG process: SOF type 0xc5"},
    // Luma sampled 4 x 4 in one interleaved scan: more blocks than an MCU holds.
    {"sampling_too_large_for_an_interleaved_scan",
     [] {
         Bytes jpeg = withSize(small(Coding::baseline), 5000, 5000);
         jpeg[frameHeaderAt(jpeg) + 11] = 0x44;
         return jpeg;
     },
     "Sampling factors too large for interleaved scan"},
    {"second_frame_header_after_a_scan",
     [] {
         const Bytes jpeg = small(Coding::progressive);
         const size_t frame = frameHeaderAt(jpeg);
         const size_t length = static_cast<size_t>(jpeg[frame + 2] << 8 | jpeg[frame + 3]) + 2;
         return beforeEnd(jpeg, Bytes(jpeg.begin() + static_cast<std::ptrdiff_t>(frame),
                                      jpeg.begin() + static_cast<std::ptrdiff_t>(frame + length)));
     },
     "two SOF markers"},
    {"a_segment_running_past_the_end",
     [] { return Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0xEA, 0x60, 'E', 'x', 'i', 'f'}; },
     endsBeforeItsHeader()},
    {"cut_in_its_frame_header",
     [] {
         const Bytes jpeg = small(Coding::baseline);
         return Bytes(jpeg.begin(),
                      jpeg.begin() + static_cast<std::ptrdiff_t>(frameHeaderAt(jpeg)) + 6);
     },
     endsBeforeItsHeader()},
    {"tables_only",
     [] {
         return Bytes{0xFF, 0xD8, 0xFF, 0xD9};
     },
     "JPEG datastream contains no image"},
    {"a_start_without_its_image_marker", [] { return Bytes{0xFF, 0x00, 0xFF, 0xD8, 0xFF, 0xD9}; },
     notAJpeg()},
    {"an_image_marker_without_its_lead", [] { return Bytes{0x00, 0xD8, 0xFF, 0xD8, 0xFF, 0xD9}; },
     notAJpeg()},
    {"png", [] { return Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13}; },
     notAJpeg()},
    {"empty", [] { return Bytes{}; }, isEmpty()},
};

INSTANTIATE_TEST_SUITE_P(Cases, DecodePicture, testing::ValuesIn(PICTURE_CASES), CaseName());

// What is drawn is what SDL_image makes of the same file, pixel for pixel:
// the part of the picture the sprite shows, however large the picture.
TEST(DecodedPicture, HoldsTheDrawnCornerAsSdlImageDecodesIt)
{
    JpegRecipe large;
    large.width = 2400;
    large.height = 1500;
    large.noise = true;  // the crop's edge shows in noise, if anywhere
    JpegRecipe progressiveGrey = large;
    progressiveGrey.components = 1;
    progressiveGrey.coding = Coding::progressive;
    JpegRecipe narrow;
    narrow.width = 300;
    narrow.height = 1200;
    narrow.coding = Coding::arithmetic;
    // Just past the drawn part, within its margin, and just past that.
    const auto wide = [&](int width) {
        JpegRecipe recipe = large;
        recipe.width = width;
        recipe.height = 200;
        return makeJpeg(recipe);
    };
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"our picture", readBytes(EVENT_LOOP_ASSETS_DIR "/fenwix.jpg")},
        {"2400 x 1500 at 4:2:0", makeJpeg(large)},
        {"2400 x 1500 grey, progressive", makeJpeg(progressiveGrey)},
        {"300 x 1200 arithmetic", makeJpeg(narrow)},
        {"922 wide", wide(DRAWN_PICTURE_WIDTH + 1)},
        {"953 wide", wide(DRAWN_PICTURE_WIDTH + 32)},
        {"954 wide", wide(DRAWN_PICTURE_WIDTH + 33)},
    };
    for (const auto& c : cases) {
        const Decoded ours = decode(c.bytes);
        const Surface theirs(
            IMG_Load_RW(SDL_RWFromConstMem(c.bytes.data(), static_cast<int>(c.bytes.size())), 1),
            SDL_FreeSurface);
        ASSERT_NE(ours.surface, nullptr) << c.name << ": " << ours.problem;
        ASSERT_NE(theirs, nullptr) << c.name << ": " << IMG_GetError();
        ASSERT_EQ(theirs->format->format, SDL_PIXELFORMAT_RGB24) << c.name;
        ASSERT_EQ(ours.surface->format->format, SDL_PIXELFORMAT_RGB24) << c.name;
        const int width = std::min(theirs->w, DRAWN_PICTURE_WIDTH);
        const int height = std::min(theirs->h, DRAWN_PICTURE_HEIGHT);
        ASSERT_GE(ours.surface->w, width) << c.name;
        ASSERT_EQ(ours.surface->h, height) << c.name;
        int differing = 0;
        for (int y = 0; y < height; ++y) {
            const auto* a = static_cast<const Uint8*>(ours.surface->pixels) +
                            ptrdiff_t{y} * ours.surface->pitch;
            const auto* b =
                static_cast<const Uint8*>(theirs->pixels) + ptrdiff_t{y} * theirs->pitch;
            differing += std::equal(a, a + ptrdiff_t{width} * 3, b) ? 0 : 1;
        }
        EXPECT_EQ(differing, 0) << c.name << ": rows that differ";
    }
}

// CMYK as print software writes it: stored inverted (255 is no ink), with
// Adobe's marker or without it; YCCK is CMYK with the colours coded as YCC.
TEST(DecodedPicture, ShowsCmykAndYcckInTheirColours)
{
    const struct {
        const char* name;
        std::vector<std::uint8_t> stored;
        bool ycck;
        bool adobe;
        int r, g, b;
        int tolerance;  // of the coding's rounding
    } cases[] = {
        {"magenta, Adobe", {255, 0, 255, 255}, false, true, 255, 0, 255, 6},
        {"half-black orange, Adobe", {255, 128, 0, 128}, false, true, 128, 64, 0, 6},
        {"magenta, YCCK", {255, 0, 255, 255}, true, true, 255, 0, 255, 6},
        {"red, no Adobe marker", {255, 0, 0, 255}, false, false, 255, 0, 0, 6},
        {"no ink, no Adobe marker", {255, 255, 255, 255}, false, false, 255, 255, 255, 0},
        {"no ink, Adobe", {255, 255, 255, 255}, false, true, 255, 255, 255, 0},
        // Each channel the stored value times black's, over 255, rounded:
        // 1 x 128 / 255 is 0.502, 200 x 128 is 100.39, 77 x 128 is 38.65.
        {"rounded, Adobe", {1, 200, 77, 128}, false, true, 1, 100, 39, 0},
    };
    for (const auto& c : cases) {
        JpegRecipe recipe;
        recipe.width = 64;
        recipe.height = 48;
        recipe.components = 4;
        recipe.solid = c.stored;
        recipe.ycck = c.ycck;
        recipe.adobe = c.adobe;
        recipe.quality = c.tolerance == 0 ? 100 : recipe.quality;  // then stored exactly
        const Decoded decoded = decode(makeJpeg(recipe));
        ASSERT_NE(decoded.surface, nullptr) << c.name << ": " << decoded.problem;
        const auto* pixel = static_cast<const Uint8*>(decoded.surface->pixels) +
                            ptrdiff_t{20} * decoded.surface->pitch + ptrdiff_t{30} * 3;
        EXPECT_NEAR(pixel[0], c.r, c.tolerance) << c.name;
        EXPECT_NEAR(pixel[1], c.g, c.tolerance) << c.name;
        EXPECT_NEAR(pixel[2], c.b, c.tolerance) << c.name;
    }
}

// The deadline is kept by the decoder itself, on the program's own clock
// when none is given: a picture that would take longer is shown as far as
// it got, and one whose pixels are not reached in time is refused with why.
TEST(DecodedPicture, StopsAtTheDeadlineWithWhatItHas)
{
    const Decoded late = decode(small(Coding::baseline), {0.0, {}});
    EXPECT_EQ(late.surface, nullptr);
    EXPECT_EQ(late.problem, tookTooLongToStart(0.0));

    // 32 scans over 6 million pixels of noise: a quarter of a second or more.
    JpegRecipe recipe = photo(Coding::progressive, true);
    recipe.width = 3000;
    recipe.height = 2000;
    recipe.noise = true;
    recipe.scans = 32;
    const Bytes heavy = makeJpeg(recipe);
    const Uint64 start = SDL_GetPerformanceCounter();
    const Decoded whole = decode(heavy);
    const double seconds = static_cast<double>(SDL_GetPerformanceCounter() - start) /
                           static_cast<double>(SDL_GetPerformanceFrequency());
    ASSERT_NE(whole.surface, nullptr) << whole.problem;
    ASSERT_FALSE(whole.cut);

    // Cut at a tenth of that on the program's own clock (its header is read
    // in far less): shown, at a lower quality. Where else the time may run
    // out, the budget's tests say, on a clock of their own.
    const Decoded cut = decode(heavy, {seconds * 0.1, {}});
    ASSERT_NE(cut.surface, nullptr) << cut.problem << " (cut at 0.1 of " << seconds << " s)";
    EXPECT_EQ(cut.surface->w, whole.surface->w);
    EXPECT_EQ(cut.surface->h, whole.surface->h);
    EXPECT_TRUE(cut.cut);
    const auto bytes =
        static_cast<size_t>(whole.surface->pitch) * static_cast<size_t>(whole.surface->h);
    EXPECT_FALSE(std::equal(static_cast<const Uint8*>(cut.surface->pixels),
                            static_cast<const Uint8*>(cut.surface->pixels) + bytes,
                            static_cast<const Uint8*>(whole.surface->pixels)))
        << "the cut picture should be the whole one at a lower quality";
}

}  // namespace

// libjpeg's warnings (a file cut short, stray bytes before a marker, a
// scan repeated) are its business: nothing reaches stderr.
TEST(DecodedPicture, SaysNothingOfLibjpegsWarnings)
{
    const Bytes jpeg = small(Coding::progressive);
    const Bytes warned[] = {
        Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2)),
        insertedAt(jpeg, frameHeaderAt(jpeg), {0x12, 0x34}),
        withRepeatedLastScan(jpeg, 2),
    };
    for (const Bytes& bytes : warned) {
        testing::internal::CaptureStderr();
        const Decoded decoded = decode(bytes);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_NE(decoded.surface, nullptr) << decoded.problem;
    }
}

namespace budget {

// A budget whose time is up at the `count`-th step of the kind given, and
// at no other: no clock at all, so that every machine decodes alike. The
// decoder keeps it up once it is.
DecodeBudget upAt(DecodeStep kind, int count,
                  const std::shared_ptr<int>& seen = std::make_shared<int>(0))
{
    return {1.0, [=](DecodeStep step) { return step == kind && ++*seen >= count; }};
}

// One that is never up, counting the steps of a kind.
DecodeBudget counting(DecodeStep kind, const std::shared_ptr<int>& seen)
{
    return {1.0, [=](DecodeStep step) {
                if (step == kind) {
                    ++*seen;
                }
                return false;
            }};
}

const Uint8* rowOf(const Decoded& decoded, int y)
{
    return static_cast<const Uint8*>(decoded.surface->pixels) +
           ptrdiff_t{y} * decoded.surface->pitch;
}

// The rows from `y` down that are all PICTURE_UNREACHED.
int unreachedRowsFrom(const Decoded& decoded, int y)
{
    int rows = 0;
    for (; y < decoded.surface->h; ++y) {
        const Uint8* row = rowOf(decoded, y);
        rows += std::all_of(row, row + ptrdiff_t{decoded.surface->w} * 3,
                            [](Uint8 v) { return v == PICTURE_UNREACHED; })
                    ? 1
                    : 0;
    }
    return rows;
}

bool samePixels(const Decoded& a, const Decoded& b)
{
    if (a.surface == nullptr || b.surface == nullptr || a.surface->w != b.surface->w ||
        a.surface->h != b.surface->h) {
        return false;
    }
    for (int y = 0; y < a.surface->h; ++y) {
        if (!std::equal(rowOf(a, y), rowOf(a, y) + ptrdiff_t{a.surface->w} * 3, rowOf(b, y))) {
            return false;
        }
    }
    return true;
}

JpegRecipe noise(Coding coding, int width, int height)
{
    JpegRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.coding = coding;
    recipe.noise = true;
    return recipe;
}

Bytes firstPart(const Bytes& jpeg, size_t bytes)
{
    return {jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(bytes)};
}

// Where the time runs out decides what is shown, on every machine: in the
// header nothing (a marker's segment under way or not), past it what was
// decoded by then, a marker's segment between two scans read to its end
// first (the end read as a segment would refuse the picture).
TEST(DecodeBudget, WhereTheTimeIsUpDecidesWhatIsShown)
{
    const auto readBoundary = static_cast<size_t>(PICTURE_READ_BYTES);
    const Bytes progressive = small(Coding::progressive);
    // The first table of quantisation across the first read's end.
    const Bytes tableAcrossReads = withMarkerAt(small(Coding::baseline), 0xDB, readBoundary - 6);
    // The Huffman table of the second scan across the first read's end.
    const size_t secondScanTables =
        findBytes(progressive, {0xFF, 0xC4}, findBytes(progressive, {0xFF, 0xDA}) + 2);
    const Bytes tablesBetweenScans =
        withMarkerAt(progressive, 0xC4, readBoundary - 6, secondScanTables);
    const struct {
        const char* name;
        Bytes bytes;
        DecodeBudget budget;
        bool shown;
    } cases[] = {
        // The first read is of the picture's first two bytes, the next of
        // its first block.
        {"at the first read", progressive, upAt(DecodeStep::read, 1), false},
        {"at the first block", progressive, upAt(DecodeStep::read, 2), false},
        {"inside a table of the header", tableAcrossReads, upAt(DecodeStep::read, 3), false},
        {"inside a table between scans", tablesBetweenScans, upAt(DecodeStep::read, 3), true},
        {"before the second scan", progressive, upAt(DecodeStep::scan, 2), true},
        {"at the first row", small(Coding::baseline), upAt(DecodeStep::rows, 1), true},
    };
    for (const auto& c : cases) {
        const Decoded decoded = decode(c.bytes, c.budget);
        if (!c.shown) {
            EXPECT_EQ(decoded.surface, nullptr) << c.name;
            EXPECT_EQ(decoded.problem, tookTooLongToStart(1.0)) << c.name;
            continue;
        }
        ASSERT_NE(decoded.surface, nullptr) << c.name << ": " << decoded.problem;
        EXPECT_TRUE(decoded.cut) << c.name;
        EXPECT_EQ(decoded.problem, "") << c.name;
    }
}

// A picture of several scans cut short shows what was read of it, every
// row of it, unsmoothed: the same whether the time ran out or the data.
// (libjpeg keeps one buffer for all scans, so the part read of the scan
// under way shows too.)
TEST(DecodeBudget, ACutPictureShowsWhatWasReadOfItsScans)
{
    const Bytes jpeg = makeJpeg(noise(Coding::progressive, 400, 300));
    const Decoded twoScans = decode(firstScans(jpeg, 2));
    ASSERT_NE(twoScans.surface, nullptr) << twoScans.problem;
    EXPECT_FALSE(twoScans.cut) << "a file cut short between scans is no line's business";
    const Decoded timeUpAfterTwo = decode(jpeg, upAt(DecodeStep::scan, 3));
    EXPECT_TRUE(timeUpAfterTwo.cut);
    EXPECT_TRUE(samePixels(twoScans, timeUpAfterTwo));
    EXPECT_FALSE(samePixels(twoScans, decode(firstScans(jpeg, 3))));
    const size_t second = firstScans(jpeg, 2).size();
    const Decoded withinTheThird =
        decode(firstPart(jpeg, (second + firstScans(jpeg, 3).size()) / 2));
    ASSERT_NE(withinTheThird.surface, nullptr) << withinTheThird.problem;
    for (const Decoded* cut : {&twoScans, &timeUpAfterTwo, &withinTheThird}) {
        EXPECT_EQ(unreachedRowsFrom(*cut, 0), 0);
    }
}

// Once the data ends, no more rows are asked of libjpeg, however it is
// coded: those it did not reach are grey, and nothing says the file took
// long, for it did not.
TEST(DecodeBudget, TheDatasEndStopsTheRows)
{
    const struct {
        const char* name;
        Coding coding;
    } cases[] = {
        {"baseline", Coding::baseline},
        {"arithmetic, one scan", Coding::arithmeticSequential},
        {"progressive, within its first scan", Coding::progressive},
        {"arithmetic progressive, within its first scan", Coding::arithmetic},
    };
    for (const auto& c : cases) {
        const Bytes whole = makeJpeg(noise(c.coding, 1200, 900));
        const Bytes cut = c.coding == Coding::progressive || c.coding == Coding::arithmetic
                              ? firstPart(whole, firstScans(whole, 1).size() / 4)
                              : firstPart(whole, whole.size() / 4);
        const auto rowSteps = std::make_shared<int>(0);
        const Decoded decoded = decode(cut, counting(DecodeStep::rows, rowSteps));
        ASSERT_NE(decoded.surface, nullptr) << c.name << ": " << decoded.problem;
        EXPECT_FALSE(decoded.cut) << c.name;
        EXPECT_EQ(decoded.surface->h, 900) << c.name;
        const int unreached = unreachedRowsFrom(decoded, 0);
        EXPECT_GT(unreached, 900 / 2) << c.name;
        EXPECT_EQ(unreachedRowsFrom(decoded, 900 - unreached), unreached)
            << c.name << ": the grey rows are not all at the bottom";
        // libjpeg's progress and the rows asked, for a quarter of the rows.
        EXPECT_LT(*rowSteps, 900) << c.name;
    }
}

// The file up to the end of the restart marker that follows the row of
// blocks `row` in its first scan (a picture with a restart marker after
// every row of blocks): the data for the rows of blocks up to `row`, whole,
// and for none after it.
Bytes throughRowOfBlocks(const Bytes& jpeg, int row)
{
    size_t at = findBytes(jpeg, {0xFF, 0xDA});
    for (int seen = -1; seen < row;) {
        ++at;
        if (jpeg.at(at) == 0xFF && (jpeg.at(at + 1) & 0xF8) == 0xD0) {
            ++seen;
        }
    }
    return firstPart(jpeg, at + 2);
}

// The rows whose pixels are the same in both, from the top.
int sameRowsFromTheTop(const Decoded& a, const Decoded& b)
{
    int y = 0;
    while (y < a.surface->h &&
           std::equal(rowOf(a, y), rowOf(a, y) + ptrdiff_t{a.surface->w} * 3, rowOf(b, y))) {
        ++y;
    }
    return y;
}

// A picture that gets shorter while it is read is said as it is: empty,
// or ending before its header, never in libjpeg's words for the end that
// the decoder was given in its place.
TEST(DecodeBudget, APictureThatShrinksWhileReadIsSaidAsItIs)
{
    const Bytes jpeg = small(Coding::baseline);
    const struct {
        const char* name;
        std::uintmax_t size;
        int atRead;  // before the decoder's read of that number, from 1
        std::string says;
    } cases[] = {
        {"emptied before it is read", 0, 0, isEmpty()},
        {"emptied before its first two bytes are read", 0, 1, isEmpty()},
        {"emptied before the decoder's first read", 0, 2, isEmpty()},
        {"cut in its header before the decoder's first read", 100, 2, endsBeforeItsHeader()},
    };
    for (const auto& c : cases) {
        const TempFolder folder;
        const std::string path = folder.write("picture.jpg", jpeg);
        PlatformFile file;
        ASSERT_EQ(openForReading(path.c_str(), file), "");
        const auto shorten = [&] { std::filesystem::resize_file(path, c.size); };
        if (c.atRead == 0) {
            shorten();
        }
        auto reads = std::make_shared<int>(0);
        DecodedPicture picture =
            decodePicture(file, {100.0, [=](DecodeStep step) {
                                     if (step == DecodeStep::read && ++*reads == c.atRead) {
                                         shorten();
                                     }
                                     return false;
                                 }});
        EXPECT_EQ(picture.surface, nullptr) << c.name;
        SDL_FreeSurface(picture.surface);
        EXPECT_EQ(picture.problem, (Problem{c.says, ""})) << c.name;
        closeFile(file);
    }
}

// What libjpeg decoded from the file's data shows, and the grey begins
// exactly where it had none: at the row of blocks it reached without data.
// A picture without its end marker is a whole picture.
TEST(DecodeBudget, TheGreyBeginsAtTheFirstRowOfBlocksWithoutData)
{
    const int width = 320;
    const int height = 240;
    const auto recipe = [&](Coding coding, bool fullChroma) {
        JpegRecipe made = noise(coding, width, height);
        made.fullChroma = fullChroma;
        made.restarts = true;
        return made;
    };
    const struct {
        const char* name = "";
        JpegRecipe recipe;
        int lastRowOfBlocks = -1;  // the last whose data is there; -1: all, without the end marker
        int rowsOfBlocks = 8;      // pixel rows in a row of blocks
    } cases[] = {
        {"4:2:0 without its end marker", recipe(Coding::baseline, false), -1, 16},
        {"4:4:4 without its end marker", recipe(Coding::baseline, true), -1, 8},
        {"progressive, without its end marker", recipe(Coding::progressive, false), -1, 16},
        {"4:2:0 through its 6th row of blocks", recipe(Coding::baseline, false), 5, 16},
        {"4:4:4 through its 6th row of blocks", recipe(Coding::baseline, true), 5, 8},
        {"progressive, through the 6th row of blocks of its first scan",
         recipe(Coding::progressive, false), 5, 16},
        {"progressive 4:4:4, through the 11th row of blocks of its first scan",
         recipe(Coding::progressive, true), 10, 8},
    };
    for (const auto& c : cases) {
        const Bytes whole = makeJpeg(c.recipe);
        const bool all = c.lastRowOfBlocks < 0;
        const Bytes cut =
            all ? firstPart(whole, whole.size() - 2) : throughRowOfBlocks(whole, c.lastRowOfBlocks);
        const Decoded decoded = decode(cut);
        ASSERT_NE(decoded.surface, nullptr) << c.name << ": " << decoded.problem;
        ASSERT_EQ(decoded.surface->h, height) << c.name;
        const int reached = all ? height : (c.lastRowOfBlocks + 1) * c.rowsOfBlocks;
        EXPECT_EQ(unreachedRowsFrom(decoded, 0), height - reached) << c.name;
        EXPECT_EQ(unreachedRowsFrom(decoded, reached), height - reached) << c.name;
        if (c.recipe.coding == Coding::baseline) {
            // As the whole picture decodes, but where 4:2:0 colour is
            // smoothed with that of the next row of blocks, which had none.
            const Decoded full = decode(whole);
            const int smoothed = all || c.rowsOfBlocks == 8 ? 0 : 1;
            EXPECT_GE(sameRowsFromTheTop(decoded, full), reached - smoothed) << c.name;
        }
    }
}

// Within one long scan the time is asked between its rows of blocks, not
// only between scans: up at the tenth row of the first scan, the picture
// shows that scan's first rows and no more.
TEST(DecodeBudget, TheTimeIsAskedBetweenTheRowsOfAScan)
{
    const Bytes jpeg = makeJpeg(noise(Coding::progressive, 640, 900));
    const Decoded decoded = decode(jpeg, upAt(DecodeStep::rows, 10));
    ASSERT_NE(decoded.surface, nullptr) << decoded.problem;
    EXPECT_TRUE(decoded.cut);
    const int reached = decoded.surface->h - unreachedRowsFrom(decoded, 0);
    EXPECT_GT(reached, 0);
    EXPECT_LE(reached, 10 * 16);
}

// A file that grows while it is read is read no further than the size it
// had when it was opened, the picture's as the sound's: here a picture cut
// in half, made whole as the decoder starts, still shows its lower rows
// grey, and the sound read is as long as it was.
TEST(DecodeBudget, AFileThatGrowsIsReadToTheSizeItHadWhenOpened)
{
    const Bytes whole = makeJpeg(noise(Coding::baseline, 640, 480));
    const Bytes half = firstPart(whole, whole.size() / 2);
    const TempFolder folder;
    const std::string path = folder.write("picture.jpg", half);
    PlatformFile file;
    ASSERT_EQ(openForReading(path.c_str(), file), "");
    const auto grow = [&] { folder.write("picture.jpg", whole); };
    auto reads = std::make_shared<int>(0);
    DecodedPicture picture =
        decodePicture(file, {100.0, [=](DecodeStep step) {
                                 if (step == DecodeStep::read && ++*reads == 1) {
                                     grow();
                                 }
                                 return false;
                             }});
    closeFile(file);
    ASSERT_NE(picture.surface, nullptr) << picture.problem.reason;
    Decoded decoded;
    decoded.surface.reset(picture.surface);
    EXPECT_TRUE(samePixels(decoded, decode(half)));
    EXPECT_GT(unreachedRowsFrom(decoded, 0), 0);

    folder.write("sound.wav", Bytes(1000, 'x'));
    PlatformFile sound;
    ASSERT_EQ(openForReading(folder.file("sound.wav").c_str(), sound), "");
    folder.write("sound.wav", Bytes(5000, 'x'));
    std::vector<Uint8> bytes;
    EXPECT_EQ(readWhole(sound, bytes, deadlineFromNow(100.0)), Problem{});
    EXPECT_EQ(bytes.size(), 1000U);
    closeFile(sound);
}

// The scans are counted before each is read: the 33rd is refused at its
// start, before anything after it, here a second frame, is read.
TEST(DecodeBudget, TheScanLimitRefusesBeforeTheScanIsRead)
{
    Bytes jpeg = withRepeatedLastScan(small(Coding::progressive), 30);
    const size_t frame = frameHeaderAt(jpeg);
    const size_t length = static_cast<size_t>(jpeg[frame + 2] << 8 | jpeg[frame + 3]) + 2;
    jpeg = beforeEnd(jpeg, Bytes(jpeg.begin() + static_cast<std::ptrdiff_t>(frame),
                                 jpeg.begin() + static_cast<std::ptrdiff_t>(frame + length)));
    const auto scans = std::make_shared<int>(0);
    const Decoded decoded = decode(jpeg, counting(DecodeStep::scan, scans));
    EXPECT_EQ(decoded.surface, nullptr);
    EXPECT_EQ(decoded.problem, tooManyScans(MAX_PICTURE_SCANS));
    EXPECT_EQ(*scans, 33);

    // Nor is any of its data read, however much there is: in a picture of
    // noise, whose 33rd scan is many blocks long, no block is read beyond
    // the one that holds its header.
    const Bytes large = withRepeatedLastScan(makeJpeg(noise(Coding::progressive, 1600, 1200)), 23);
    size_t largeSos = 0;
    for (int scan = 0; scan < 33; ++scan) {
        largeSos = findBytes(large, {0xFF, 0xDA}, largeSos + 2);
    }
    ASSERT_GT(findBytes(large, {0xFF, 0xDA}, largeSos + 2) - largeSos,
              static_cast<size_t>(3 * PICTURE_READ_BYTES));
    const auto reads = std::make_shared<int>(0);
    EXPECT_EQ(decode(large, counting(DecodeStep::read, reads)).problem,
              tooManyScans(MAX_PICTURE_SCANS));
    // The first two bytes, then each block up to the scan's header.
    EXPECT_LE(*reads, 1 + static_cast<int>(largeSos / PICTURE_READ_BYTES) + 1);
}

}  // namespace budget
