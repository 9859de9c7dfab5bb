// Which of SDL's video drivers count as a display a user can see.
#include <gtest/gtest.h>

#include "app.h"

namespace {

// The first argument is a comma-separated list, where null or empty means nothing was requested;
// the second is the one name looked for.
TEST(DriverWasRequested, MatchesWholeNamesInSdlsList)
{
    EXPECT_FALSE(driverWasRequested(nullptr, "offscreen"));
    EXPECT_FALSE(driverWasRequested("", "offscreen"));
    EXPECT_TRUE(driverWasRequested("offscreen", "offscreen"));
    // Letter case is ignored.
    EXPECT_TRUE(driverWasRequested("OffScreen", "offscreen"));
    EXPECT_TRUE(driverWasRequested("x11,dummy", "dummy"));
    EXPECT_FALSE(driverWasRequested("x11", "offscreen"));
    // A name must match in full: neither its beginning nor a longer name that contains it counts.
    EXPECT_FALSE(driverWasRequested("off", "offscreen"));
    EXPECT_FALSE(driverWasRequested("offscreen2", "offscreen"));
}

TEST(IsInvisibleDriver, KnowsTheDriversThatShowNothing)
{
    EXPECT_TRUE(isInvisibleDriver("offscreen"));
    EXPECT_TRUE(isInvisibleDriver("dummy"));
    EXPECT_FALSE(isInvisibleDriver("x11"));
    EXPECT_FALSE(isInvisibleDriver("wayland"));
}

}  // namespace
