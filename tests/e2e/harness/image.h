// What the window showed, and how it is compared with the sprite on the torus.
#pragma once

#include <string>
#include <vector>

#include "test_assets.h"

constexpr int WINDOW_WIDTH = 640;
constexpr int WINDOW_HEIGHT = 480;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    const Rgb& at(int x, int y) const
    {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

// The part of a binary PPM (grim's "-t ppm") at the rectangle; an empty
// image when the PPM is not one or does not hold the rectangle.
Image cropPpm(const std::string& ppm, int x, int y, int width, int height);

// Compares an image of a window of the given size with the 640 x 480 world
// at its top-left, showing the sprite at (x, y), and blue beyond the world.
// Empty when they agree.
std::string compareWithSprite(const Image& image, int x, int y, int width = WINDOW_WIDTH,
                              int height = WINDOW_HEIGHT);
