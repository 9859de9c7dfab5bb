#include <cmath>
#include <cstdio>
#include <string>

#include "drawing.h"
#include "dummy_display.h"
#include "named_cases.h"

namespace {

using namedCases::operator<<;

constexpr int PICTURE_WIDTH = 921;
constexpr int PICTURE_HEIGHT = 900;
constexpr Uint32 PICTURE_MARK = 0x800000;

// Each picture pixel holds its own coordinates, so a window pixel tells
// exactly which picture pixel was copied into it.
Uint32 codeFor(int x, int y)
{
    return PICTURE_MARK | static_cast<Uint32>(x << 10 | y);
}

SDL_Surface* makeCodedPicture(Uint32 format)
{
    SDL_Surface* picture =
        SDL_CreateRGBSurfaceWithFormat(0, PICTURE_WIDTH, PICTURE_HEIGHT, 32, format);
    for (int y = 0; y < PICTURE_HEIGHT; ++y) {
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
    double x, y;  // position before the frame
    double foldedX, foldedY;
};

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

class DrawFrame : public DummyDisplay, public testing::WithParamInterface<FramePosition> {
protected:
    static void SetUpTestSuite()
    {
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
                ok = (pixel & ~0xFFFFFu) == PICTURE_MARK &&
                     std::fabs(px - cx) <= PICTURE_SCALE_X / 2 + 1 &&
                     std::fabs(py - cy) <= PICTURE_SCALE_Y / 2 + 1;
            } else {
                ok = pixel == blue();
            }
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
    spriteSurface = picture;
    for (int y = 0; y < WINDOW_HEIGHT; y += 7) {
        for (int x = 0; x < WINDOW_WIDTH; x += 7) {
            ASSERT_EQ(pixelAt(x, y), blue()) << x << ", " << y;
        }
    }
}

}  // namespace
