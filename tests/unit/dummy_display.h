// Runs the program's own start-up on SDL's dummy video and audio drivers, so
// frames can be drawn and read back without a screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "app.h"

class DummyDisplay : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(startUp());
        ASSERT_NE(screenSurface, nullptr);
    }

    static void TearDownTestSuite() { shutDown(); }

    // The window pixel at (x, y), taken round the torus when off the window.
    static Uint32 pixelAt(int x, int y)
    {
        x = (x % WINDOW_WIDTH + WINDOW_WIDTH) % WINDOW_WIDTH;
        y = (y % WINDOW_HEIGHT + WINDOW_HEIGHT) % WINDOW_HEIGHT;
        const auto* row = static_cast<const Uint8*>(screenSurface->pixels) +
                          static_cast<ptrdiff_t>(y) * screenSurface->pitch;
        return reinterpret_cast<const Uint32*>(row)[x];
    }

    static Uint32 blue() { return SDL_MapRGB(screenSurface->format, 0, 0, 255); }
};
