// POSIX's words for a display that was not reached.
#include <gtest/gtest.h>

#include "messages.h"

namespace {

// The arguments are the values of DISPLAY and WAYLAND_DISPLAY, then whether an X server answered,
// then the value of XAUTHORITY.
TEST(DescribeMissingDisplay, SaysWhatWasSetAndThatNothingAnswered)
{
    EXPECT_EQ(describeMissingDisplay(nullptr, nullptr),
              "DISPLAY is not set; WAYLAND_DISPLAY is not set");
    // An empty value reads the same as an unset one.
    EXPECT_EQ(describeMissingDisplay("", ""), "DISPLAY is not set; WAYLAND_DISPLAY is not set");
    // Without the last two arguments, a display that is set is described as one where nothing
    // answers.
    EXPECT_EQ(describeMissingDisplay(":139", "wayland-7"),
              "DISPLAY is \":139\" but no X server answers there; WAYLAND_DISPLAY is "
              "\"wayland-7\" but no Wayland compositor answers there");
    // A server that answered and refused is no missing server.
    EXPECT_EQ(describeMissingDisplay(":2", nullptr, true, nullptr),
              "DISPLAY is \":2\" and an X server answers there but refuses the program: "
              "XAUTHORITY is not set; WAYLAND_DISPLAY is not set");
    // A set XAUTHORITY is quoted, so the user can check that file.
    EXPECT_EQ(describeMissingDisplay(":2", nullptr, true, "/home/me/.Xauthority"),
              "DISPLAY is \":2\" and an X server answers there but refuses the program: "
              "XAUTHORITY is \"/home/me/.Xauthority\"; WAYLAND_DISPLAY is not set");
}

}  // namespace
