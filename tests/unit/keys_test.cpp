#include <gtest/gtest.h>

#include "app/app.h"

namespace {

TEST(KeyStep, ArrowsMoveTenPixelsAndOtherKeysNothing)
{
    struct Case {
        SDL_Keycode key;
        double dx;
        double dy;
    };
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

TEST(DriverWasRequested, MatchesWholeNamesInSdlsList)
{
    EXPECT_FALSE(driverWasRequested(nullptr, "offscreen"));
    EXPECT_FALSE(driverWasRequested("", "offscreen"));
    EXPECT_TRUE(driverWasRequested("offscreen", "offscreen"));
    EXPECT_TRUE(driverWasRequested("OffScreen", "offscreen"));
    EXPECT_TRUE(driverWasRequested("x11,dummy", "dummy"));
    EXPECT_FALSE(driverWasRequested("x11", "offscreen"));
    EXPECT_FALSE(driverWasRequested("off", "offscreen"));
    EXPECT_FALSE(driverWasRequested("offscreen2", "offscreen"));
}

TEST(DescribeMissingDisplay, SaysWhatWasSetAndThatNothingAnswered)
{
    EXPECT_EQ(describeMissingDisplay(nullptr, nullptr),
              "DISPLAY is not set; WAYLAND_DISPLAY is not set");
    EXPECT_EQ(describeMissingDisplay("", ""), "DISPLAY is not set; WAYLAND_DISPLAY is not set");
    EXPECT_EQ(describeMissingDisplay(":139", "wayland-7"),
              "DISPLAY is \":139\" but no X server answers there; WAYLAND_DISPLAY is "
              "\"wayland-7\" but no Wayland compositor answers there");
    // A server that answered and refused is no missing server.
    EXPECT_EQ(describeMissingDisplay(":2", nullptr, true, nullptr),
              "DISPLAY is \":2\" and an X server answers there but refuses the program: "
              "XAUTHORITY is not set; WAYLAND_DISPLAY is not set");
    EXPECT_EQ(describeMissingDisplay(":2", nullptr, true, "/home/me/.Xauthority"),
              "DISPLAY is \":2\" and an X server answers there but refuses the program: "
              "XAUTHORITY is \"/home/me/.Xauthority\"; WAYLAND_DISPLAY is not set");
}

TEST(IsInvisibleDriver, KnowsTheDriversThatShowNothing)
{
    EXPECT_TRUE(isInvisibleDriver("offscreen"));
    EXPECT_TRUE(isInvisibleDriver("dummy"));
    EXPECT_FALSE(isInvisibleDriver("x11"));
    EXPECT_FALSE(isInvisibleDriver("wayland"));
}

}  // namespace
