#include <cmath>
#include <cstdio>
#include <string>

#include "drawing.h"
#include "dummy_display.h"
#include "named_cases.h"

namespace {

using namedCases::operator<<;

// Both sides stay below 1024, so a coordinate fits in ten bits and the pair in twenty.
constexpr int PICTURE_WIDTH = 921;
constexpr int PICTURE_HEIGHT = 900;
// A bit above the twenty coordinate bits. It tells a copied pixel from the background, whose value
// could otherwise be read as coordinates.
constexpr Uint32 PICTURE_MARK = 0x800000;

// Each picture pixel holds its own coordinates, so a window pixel tells
// exactly which picture pixel was copied into it.
Uint32 codeFor(int x, int y)
{
    // Picture pixel (245, 50) becomes 0x83D432: 245 << 10 is 0x3D400, 50 is 0x32, and the mark is
    // added on top.
    return PICTURE_MARK | static_cast<Uint32>(x << 10 | y);
}

SDL_Surface* makeCodedPicture(Uint32 format)
{
    SDL_Surface* picture =
        SDL_CreateRGBSurfaceWithFormat(0, PICTURE_WIDTH, PICTURE_HEIGHT, 32, format);
    for (int y = 0; y < PICTURE_HEIGHT; ++y) {
        // Rows are found by the pitch in bytes, which may be larger than the width times four.
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(picture->pixels) +
                                              static_cast<ptrdiff_t>(y) * picture->pitch);
        for (int x = 0; x < PICTURE_WIDTH; ++x) {
            row[x] = codeFor(x, y);
        }
    }
    return picture;
}

struct FramePosition {
    const char* name;
    // drawFrame also folds the position, so foldedX and foldedY are what it must leave in spriteX
    // and spriteY.
    double x, y;  // position before the frame
    double foldedX, foldedY;
};

// With a sprite of 150 x 100, (490, 380) ends exactly on both window edges and needs no wrapping,
// while (500, 390) runs ten pixels over each of them.
const FramePosition POSITIONS[] = {
    {"start", 0, 0, 0, 0},
    {"right_edge", 600, 0, 600, 0},
    {"corner", 600, 400, 600, 400},
    {"one_left", -10, 0, 630, 0},
    {"one_up", 0, -10, 0, 470},
    {"full_lap", 640, 480, 0, 0},
    {"many_laps_left", -1290, 0, 630, 0},
    {"touching_both_edges", 490, 380, 490, 380},
    {"small_corner", 500, 390, 500, 390},
};

// WithParamInterface adds the parameter without a second testing::Test base, which DummyDisplay
// already brings. The TEST_F tests below share the fixture but have no parameter, so they must not
// call GetParam.
class DrawFrame : public DummyDisplay, public testing::WithParamInterface<FramePosition> {
protected:
    static void SetUpTestSuite()
    {
        // This function hides the base's, so the base's has to be called by name, and first: the
        // picture takes its format from screenSurface. With equal formats the copy needs no colour
        // conversion and the codes arrive bit for bit.
        DummyDisplay::SetUpTestSuite();
        spriteSurface = makeCodedPicture(screenSurface->format->format);
    }
};

TEST_P(DrawFrame, EveryWindowPixelShowsTheRightPicturePixelOrBlue)
{
    const FramePosition& p = GetParam();
    spriteX = p.x;
    spriteY = p.y;
    drawFrame();
    // The expected pixels are worked out from the folded position, so a wrong fold ends the test
    // here.
    ASSERT_EQ(spriteX, p.foldedX);
    ASSERT_EQ(spriteY, p.foldedY);

    const int left = static_cast<int>(p.foldedX);
    const int top = static_cast<int>(p.foldedY);
    int wrong = 0;
    std::string firstWrong;
    for (int wy = 0; wy < WINDOW_HEIGHT; ++wy) {
        for (int wx = 0; wx < WINDOW_WIDTH; ++wx) {
            // Where this window pixel lies on the sprite, the window being a torus.
            const int u = (wx - left + WINDOW_WIDTH) % WINDOW_WIDTH;
            // Adding the height first keeps the left side of % from going negative. With top at
            // 400, window row 10 gives (10 - 400 + 480) % 480 = 90, a row of the piece that
            // wrapped to the top.
            const int v = (wy - top + WINDOW_HEIGHT) % WINDOW_HEIGHT;
            const Uint32 pixel = pixelAt(wx, wy);
            bool ok;
            if (u < SPRITE_WIDTH && v < SPRITE_HEIGHT) {
                const int px = static_cast<int>(pixel >> 10 & 0x3FF);
                const int py = static_cast<int>(pixel & 0x3FF);
                // Nearest-neighbour sampling picks a picture pixel within the
                // sprite pixel's own span of the picture.
                const double cx = (u + 0.5) * PICTURE_SCALE_X;
                const double cy = (v + 0.5) * PICTURE_SCALE_Y;
                // The mark is compared with all bits above the coordinates, so background fails
                // whatever its low bits say. The tolerance is half a sprite pixel's span plus one
                // for rounding.
                ok = (pixel & ~0xFFFFFu) == PICTURE_MARK &&
                     std::fabs(px - cx) <= PICTURE_SCALE_X / 2 + 1 &&
                     std::fabs(py - cy) <= PICTURE_SCALE_Y / 2 + 1;
            } else {
                ok = pixel == blue();
            }
            // wrong is raised only for a bad pixel, and the text is made for the first one, so a
            // broken frame gives one message instead of up to 307200.
            if (!ok && wrong++ == 0) {
                char text[96];
                std::snprintf(text, sizeof text, "window (%d, %d) sprite (%d, %d) pixel 0x%06X", wx,
                              wy, u, v, pixel);
                firstWrong = text;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "first wrong pixel: " << firstWrong;
}

INSTANTIATE_TEST_SUITE_P(Positions, DrawFrame, testing::ValuesIn(POSITIONS), CaseName());

TEST_F(DrawFrame, PiecesCoverThePictureAcrossTheCut)
{
    // At (600, 0) the piece at the right edge ends with the picture's column
    // 244 and the piece at the left edge starts with column 245.
    spriteX = 600;
    spriteY = 0;
    drawFrame();
    const int lastOfRightPiece = static_cast<int>(pixelAt(639, 50) >> 10 & 0x3FF);
    const int firstOfLeftPiece = static_cast<int>(pixelAt(0, 50) >> 10 & 0x3FF);
    // Window column 639 is sprite column 39, which spans picture columns 239.46 to 245.6 at a
    // scale of 6.14. Column 0 is sprite column 40 and spans 245.6 to 251.74.
    EXPECT_LE(lastOfRightPiece, 244);
    EXPECT_GE(lastOfRightPiece, 238);
    EXPECT_GE(firstOfLeftPiece, 245);
    EXPECT_LE(firstOfLeftPiece, 251);
}

TEST_F(DrawFrame, WithoutAPictureTheWindowIsPlainBlue)
{
    SDL_Surface* picture = spriteSurface;
    spriteSurface = nullptr;
    spriteX = 600;
    spriteY = 400;
    drawFrame();
    // Put back before the checks, because a failing ASSERT returns at once and would leave later
    // tests without a picture.
    spriteSurface = picture;
    for (int y = 0; y < WINDOW_HEIGHT; y += 7) {
        for (int x = 0; x < WINDOW_WIDTH; x += 7) {
            ASSERT_EQ(pixelAt(x, y), blue()) << x << ", " << y;
        }
    }
}

// On a desktop scaled by a whole factor the world is drawn as at 100 %,
// into a surface of its own, and presenting enlarges it: every window pixel
// of a block is its world pixel, and the window beyond the enlarged world
// is left as it was.
TEST_F(DrawFrame, ScaledTheWorldIsDrawnAsAt100PercentAndEachPixelBecomesABlock)
{
    SDL_Surface* const window100 = screenSurface;
    const Uint32 format = window100->format->format;
    spriteX = 600;  // cut across all four edges
    spriteY = 400;
    drawFrame();
    for (const int factor : {2, 3}) {
        SCOPED_TRACE(factor);
        SDL_Surface* world =
            SDL_CreateRGBSurfaceWithFormat(0, WINDOW_WIDTH, WINDOW_HEIGHT, 32, format);
        SDL_Surface* enlarged = SDL_CreateRGBSurfaceWithFormat(
            0, WINDOW_WIDTH * factor + 7, WINDOW_HEIGHT * factor + 5, 32, format);
        constexpr Uint32 UNTOUCHED = 0x123456;
        SDL_FillRect(enlarged, nullptr, UNTOUCHED);
        screenSurface = world;
        windowSurface = enlarged;
        presentFactor = factor;
        spriteX = 600;
        spriteY = 400;
        drawFrame();
        const auto at = [](const SDL_Surface* surface, int x, int y) {
            return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) +
                                                   static_cast<ptrdiff_t>(y) * surface->pitch)[x];
        };
        int wrong = 0;
        for (int y = 0; y < enlarged->h && wrong == 0; ++y) {
            for (int x = 0; x < enlarged->w; ++x) {
                const bool inWorld = x < WINDOW_WIDTH * factor && y < WINDOW_HEIGHT * factor;
                const Uint32 expected = inWorld ? at(world, x / factor, y / factor) : UNTOUCHED;
                if (at(enlarged, x, y) != expected && wrong++ == 0) {
                    ADD_FAILURE() << "window pixel (" << x << ", " << y << ")";
                }
            }
        }
        for (int y = 0; y < WINDOW_HEIGHT; ++y) {
            for (int x = 0; x < WINDOW_WIDTH; ++x) {
                ASSERT_EQ(at(world, x, y), at(window100, x, y)) << "world pixel " << x << ", " << y;
            }
        }
        screenSurface = window100;
        windowSurface = window100;
        presentFactor = 1;
        SDL_FreeSurface(world);
        SDL_FreeSurface(enlarged);
    }
}

struct Desktop {
    const char* name;
    double scale;  // 1.5 at 150 %
    int usableWidth, usableHeight;
    int factor;
    WindowFrame frame = {};
};

// Windows 10's frame of a window of fixed size at 200 %: 8 px and a 62 px
// title bar; and Wine's.
constexpr WindowFrame WINDOWS_AT_200{8, 62, 8, 8};
constexpr WindowFrame WINE_AT_200{6, 44, 6, 6};

const Desktop DESKTOPS[] = {
    {"at_100_percent", 1.0, 1920, 1040, 1},
    {"at_125_percent_rounds_down", 1.25, 1920, 1040, 1},
    {"at_150_percent_rounds_up", 1.5, 1920, 1040, 2},
    {"at_175_percent", 1.75, 2560, 1400, 2},
    {"at_200_percent", 2.0, 2560, 1400, 2},
    {"at_250_percent_rounds_up", 2.5, 3840, 2080, 3},
    {"at_300_percent", 3.0, 3840, 2080, 3},
    {"at_200_percent_on_too_small_a_screen", 2.0, 1280, 900, 1},
    {"just_fits", 2.0, 1280, 960, 2},
    // The whole window fits, frame and title bar with it.
    {"at_200_percent_as_wide_as_the_screen_with_the_frame", 2.0, 1280, 984, 1, WINE_AT_200},
    {"at_150_percent_as_wide_as_the_screen_with_the_frame", 1.5, 1280, 984, 1, WINE_AT_200},
    {"at_200_percent_on_1920_by_1080_above_a_taskbar", 2.0, 1920, 1032, 2, WINE_AT_200},
    {"frame_just_fits", 2.0, 1296, 1030, 2, WINDOWS_AT_200},
    {"frame_a_pixel_too_tall", 2.0, 1296, 1029, 1, WINDOWS_AT_200},
    {"frame_a_pixel_too_wide", 2.0, 1295, 1030, 1, WINDOWS_AT_200},
    {"at_300_percent_where_only_2_fits", 3.0, 1920, 1400, 2},
    {"absurd_scale_stops_at_8", 1e12, 1 << 20, 1 << 20, 8},
    {"no_scale_known", 0.0, 1920, 1040, 1},
    {"not_a_number", std::nan(""), 1920, 1040, 1},
};

class Presentation : public testing::TestWithParam<Desktop> {};

TEST_P(Presentation, IsTheNearestWholeFactorThatFits)
{
    const Desktop& d = GetParam();
    EXPECT_EQ(presentationFactor(d.scale, d.usableWidth, d.usableHeight, d.frame), d.factor);
}

INSTANTIATE_TEST_SUITE_P(Desktops, Presentation, testing::ValuesIn(DESKTOPS), CaseName());

// The whole window, frame included, lies in the usable area where it fits;
// where it does not, its title bar does.
TEST(WindowPosition, CentresTheWholeWindowInTheUsableArea)
{
    struct Case {
        const char* what = nullptr;
        SDL_Rect usable{};
        int width = 0;
        int height = 0;
        WindowFrame frame;
        SDL_Point at{};
    };
    const Case cases[] = {
        {"no frame", {0, 0, 1024, 768}, 640, 480, {}, {192, 144}},
        {"the taskbar on top", {0, 40, 1920, 1040}, 1280, 960, WINDOWS_AT_200, {320, 40 + 5 + 62}},
        {"a second screen", {-1280, 0, 1280, 1024}, 640, 480, WINE_AT_200, {-960, 44 + 247}},
        {"just fits", {0, 0, 1296, 1030}, 1280, 960, WINDOWS_AT_200, {8, 62}},
        {"too small", {10, 20, 600, 400}, 640, 480, WINE_AT_200, {16, 64}},
    };
    for (const Case& c : cases) {
        const SDL_Point at = windowPosition(c.usable, c.width, c.height, c.frame);
        EXPECT_EQ(at.x, c.at.x) << c.what;
        EXPECT_EQ(at.y, c.at.y) << c.what;
    }
}

}  // namespace
