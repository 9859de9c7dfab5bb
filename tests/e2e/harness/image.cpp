/*
 * Cuts a rectangle out of a screenshot and judges it pixel by pixel against the sprite drawn on a
 * wrapping world. Problems come back as values rather than exceptions: a bad screenshot becomes an
 * empty image, which the comparison then reports as a size mismatch in its message.
 */
#include "image.h"

#include <cstdlib>
#include <sstream>

namespace {

std::string describe(const Rgb& c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
           ")";
}

}  // namespace

Image cropPpm(const std::string& ppm, int x, int y, int width, int height)
{
    Image image;
    std::istringstream header(ppm);
    std::string magic;
    int fullWidth = 0;
    int fullHeight = 0;
    int maximum = 0;
    header >> magic >> fullWidth >> fullHeight >> maximum;
    // Exactly one whitespace byte ends the header. Skipping more could eat pixel data, since a
    // colour byte may have the value of a space.
    const auto start = static_cast<size_t>(header.tellg()) + 1;
    if (magic != "P6" || maximum != 255 || x < 0 || y < 0 || x + width > fullWidth ||
        y + height > fullHeight ||
        ppm.size() < start + static_cast<size_t>(fullWidth) * static_cast<size_t>(fullHeight) * 3) {
        return image;
    }
    image.width = width;
    image.height = height;
    for (int row = y; row < y + height; ++row) {
        for (int column = x; column < x + width; ++column) {
            // Rows are counted in the full screenshot's width, not the rectangle's: with a full
            // width of 10, row 2 and column 3 start (2 * 10 + 3) * 3 = 69 bytes into the pixels.
            const size_t at = start + (static_cast<size_t>(row) * static_cast<size_t>(fullWidth) +
                                       static_cast<size_t>(column)) *
                                          3;
            image.pixels.push_back({static_cast<unsigned char>(ppm[at]),
                                    static_cast<unsigned char>(ppm[at + 1]),
                                    static_cast<unsigned char>(ppm[at + 2])});
        }
    }
    return image;
}

std::string compareWithSprite(const Image& image, int x, int y, int width, int height)
{
    // Must come before the loops, because at() does not check its bounds.
    if (image.width != width || image.height != height) {
        return "could not read the window's " + std::to_string(width) + " x " +
               std::to_string(height) + " pixels (got " + std::to_string(image.width) + " x " +
               std::to_string(image.height) + ")";
    }
    int wrong = 0;
    std::string first;
    for (int wy = 0; wy < height; ++wy) {
        for (int wx = 0; wx < width; ++wx) {
            // The world is a torus: where does this pixel lie on the sprite?
            const int u = ((wx - x) % WINDOW_WIDTH + WINDOW_WIDTH) % WINDOW_WIDTH;
            // The remainder of a negative number is negative, hence the second step: with y = 450,
            // wy = 10 gives -440, then 40, a row of the sprite's wrapped lower part.
            const int v = ((wy - y) % WINDOW_HEIGHT + WINDOW_HEIGHT) % WINDOW_HEIGHT;
            const bool inWorld = wx < WINDOW_WIDTH && wy < WINDOW_HEIGHT;
            // A negative x means that no sprite is expected, so the whole window has to be
            // background.
            const bool onSprite = inWorld && x >= 0 && u < 150 && v < 100;
            const Rgb& seen = image.at(wx, wy);
            std::string problem;
            if (!onSprite) {
                if (seen.r != BACKGROUND.r || seen.g != BACKGROUND.g || seen.b != BACKGROUND.b) {
                    problem = "should be blue";
                }
            } else if (seen.b > 100) {
                // Within 3 pixels of either middle line this blue limit is the only check, as the
                // colours of neighbouring quadrants may blend there.
                problem = "should be the picture";
            } else if (std::abs(u - 75) > 3 && std::abs(v - 50) > 3) {
                // Away from the picture's quadrant borders the colour is certain.
                const Rgb& expected = v < 50 ? (u < 75 ? TOP_LEFT_COLOUR : TOP_RIGHT_COLOUR)
                                             : (u < 75 ? BOTTOM_LEFT_COLOUR : BOTTOM_RIGHT_COLOUR);
                if (!near(seen, expected, 40)) {
                    problem = "should be the picture's " + describe(expected);
                }
            }
            // The increment runs only for a wrong pixel, and its old value 0 picks the first one
            // for the message.
            if (!problem.empty() && wrong++ == 0) {
                first = "window pixel (" + std::to_string(wx) + ", " + std::to_string(wy) +
                        ") is " + describe(seen) + " but " + problem;
            }
        }
    }
    if (wrong == 0) {
        return "";
    }
    return std::to_string(wrong) + " pixels differ from the sprite at (" + std::to_string(x) +
           ", " + std::to_string(y) + "); first: " + first;
}
