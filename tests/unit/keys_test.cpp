/*
 * Checks that keyStep turns each arrow's key code into a ten-pixel step, with y growing downwards,
 * and other sampled keys into a zero step.
 */
#include <gtest/gtest.h>

#include "app.h"

namespace {

TEST(KeyStep, ArrowsMoveTenPixelsAndOtherKeysNothing)
{
    struct Case {
        SDL_Keycode key;
        double dx;
        double dy;
    };
    // SDLK_KP_4 differs from SDLK_LEFT, so the keypad's 4 moves nothing.
    const Case cases[] = {
        {SDLK_RIGHT, 10.0, 0.0}, {SDLK_LEFT, -10.0, 0.0}, {SDLK_DOWN, 0.0, 10.0},
        {SDLK_UP, 0.0, -10.0},   {SDLK_a, 0.0, 0.0},      {SDLK_SPACE, 0.0, 0.0},
        {SDLK_KP_4, 0.0, 0.0},   {SDLK_LSHIFT, 0.0, 0.0}, {SDLK_ESCAPE, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        const Step step = keyStep(c.key);
        EXPECT_EQ(step.dx, c.dx) << SDL_GetKeyName(c.key);
        EXPECT_EQ(step.dy, c.dy) << SDL_GetKeyName(c.key);
    }
}

}  // namespace
