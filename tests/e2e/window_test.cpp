// What a user sees: the window, the sprite, and how the keys move it.
#include <gtest/gtest.h>

// X11 after GoogleTest: its macros would clash with GoogleTest's names.
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>

#include "named_cases.h"
#include "started.h"

namespace {

using namedCases::operator<<;

class TheWindow : public OnEachDisplay {};

// On Wayland this is a start with WAYLAND_DISPLAY alone: no DISPLAY, and no
// video driver asked for.
TEST_P(TheWindow, Opens640By480WithTheSpriteInTheTopLeftCorner)
{
    EXPECT_EQ(session.windowSize(), std::make_pair(640, 480));
    EXPECT_EQ(session.errors().find("event-loop:"), std::string::npos) << session.errors();
    closeAndExpectStatusZero();
}

class OnX11 : public Started {};
class ResizedFromOutside : public Started {};

TEST_F(OnX11, TheWindowAsksForAFixedSize)
{
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(session.display(), session.window(), &hints, &supplied));
    ASSERT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize)) << "no fixed size hints";
    EXPECT_EQ(hints.min_width, 640);
    EXPECT_EQ(hints.max_width, 640);
    EXPECT_EQ(hints.min_height, 480);
    EXPECT_EQ(hints.max_height, 480);

    closeAndExpectStatusZero();
}

// Keys to send, then where the sprite must be once they have been handled.
struct Step {
    const char* key;
    int times;
    int x, y;
};

struct Route {
    const char* name;
    std::vector<Step> steps;
    DisplayKind display = DisplayKind::x11;
};

Route on(DisplayKind display, Route route)
{
    route.display = display;
    return route;
}

const Route ROUTES[] = {
    {"one_left_cuts_a_strip_at_the_right_edge", {{"Left", 1, 630, 0}}},
    {"one_up_cuts_a_strip_at_the_bottom", {{"Up", 1, 0, 470}}},
    {"right_edge", {{"Left", 4, 600, 0}, {"Down", 5, 600, 50}}},
    {"full_lap_of_rights_comes_back_to_the_start", {{"Right", 32, 320, 0}, {"Right", 32, 0, 0}}},
    {"full_lap_of_downs", {{"Down", 24, 0, 240}, {"Down", 24, 0, 0}}},
    {"touching_both_edges_is_whole", {{"Left", 15, 490, 0}, {"Up", 10, 490, 380}}},
    {"corner_in_four_pieces", {{"Left", 14, 500, 0}, {"Up", 9, 500, 390}}},
    {"back_out_of_the_corner",
     {{"Up", 1, 0, 470}, {"Left", 1, 630, 470}, {"Right", 1, 0, 470}, {"Down", 1, 0, 0}}},
};

Route routeNamed(const std::string& name)
{
    for (const Route& route : ROUTES) {
        if (route.name == name) {
            return route;
        }
    }
    throw std::invalid_argument("no route " + name);
}

// An edge and a corner, on Wayland too.
const Route WAYLAND_ROUTES[] = {
    on(DisplayKind::wayland, routeNamed("corner_in_four_pieces")),
    on(DisplayKind::wayland, routeNamed("back_out_of_the_corner")),
};

class Wrap : public StartedOn, public testing::WithParamInterface<Route> {
protected:
    Wrap() : StartedOn(GetParam().display) {}
};

TEST_P(Wrap, SpriteIsDrawnCutAcrossTheEdgesItStraddles)
{
    for (const Step& step : GetParam().steps) {
        session.tap(step.key, step.times);
        ASSERT_EQ(session.waitForSprite(step.x, step.y), "")
            << "after " << step.times << " x " << step.key;
    }
    closeAndExpectStatusZero();
}

std::string routeName(const testing::TestParamInfo<Route>& param)
{
    return std::string(nameOf(param.param.display)) + "_" + param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Routes, Wrap, testing::ValuesIn(ROUTES), routeName);
INSTANTIATE_TEST_SUITE_P(WaylandRoutes, Wrap, testing::ValuesIn(WAYLAND_ROUTES), routeName);

// A tiling window manager, or a fullscreen toggle, resizes the window
// whatever its size hints say. (A Wayland compositor only proposes a size,
// which SDL declines for a window of fixed size unless it is tiled: see
// below.)
TEST_F(ResizedFromOutside, KeepsDrawingTheWorldAtTheTopLeft)
{
    session.resize(800, 600);
    ASSERT_EQ(session.waitForSprite(0, 0), "") << "larger: the rest blue";
    session.tap("Left");
    session.tap("Up");
    ASSERT_EQ(session.waitForSprite(630, 470), "") << "larger, cut across the world's edges";
    session.resize(500, 300);
    ASSERT_EQ(session.waitForSprite(630, 470), "") << "smaller: what fits";
    session.tap("Down");
    session.tap("Right");
    ASSERT_EQ(session.waitForSprite(0, 0), "") << "smaller, back at the start";
    closeAndExpectStatusZero();
}

INSTANTIATE_TEST_SUITE_P(Displays, TheWindow, testing::Values(DisplayKind::x11), displayName);
INSTANTIATE_TEST_SUITE_P(Wayland, TheWindow, testing::Values(DisplayKind::wayland), displayName);

// A 10-bit screen, which SDL's own surface path has no pixel format for:
// SDL's renderer draws the same window there, without a word.
TEST(OnADeepScreen, TheWindowShowsTheSpriteAndMovesIt)
{
    if (defaultLauncher() == "wine") {
        GTEST_SKIP() << "Wine draws a 10-bit screen its own way";
    }
    Options options;
    options.depth = 30;
    // SDL's renderer loads GL libraries that leak and are unloaded at exit,
    // so that LeakSanitizer cannot even name them (as on Wayland).
    const char* asan = std::getenv("ASAN_OPTIONS");
    if (asan != nullptr) {
        options.environment = {"ASAN_OPTIONS=" + std::string(asan) + ":detect_leaks=0"};
    }
    Session session(options);
    ASSERT_EQ(session.waitForWindow(), "");
    EXPECT_EQ(session.waitForSprite(0, 0), "");
    session.tap("Right");
    EXPECT_EQ(session.waitForSprite(10, 0), "");
    session.closeWindow();
    EXPECT_EQ(session.waitForExit(session.closingTime()), 0) << session.errors();
    EXPECT_EQ(occurrences(session.errors(), "event-loop:"), 0) << session.errors();
}

// A tiling compositor gives the window the whole output from the start.
TEST(WaylandTiled, TheWindowFillsTheOutputAndKeepsDrawing)
{
    Options options;
    options.display = DisplayKind::wayland;
    options.tiled = true;
    Session session(options);
    ASSERT_EQ(session.waitForWindow(), "");
    ASSERT_EQ(session.waitForSprite(0, 0), "");
    EXPECT_EQ(session.windowSize(), std::make_pair(1024, 768));
    session.tap("Left", 1);
    session.tap("Up", 1);
    ASSERT_EQ(session.waitForSprite(630, 470), "");
    session.closeWindow();
    EXPECT_EQ(session.waitForExit(), 0) << session.errors();
}

class Keys : public Started {};

// The program uses no pointer: however much motion the window is sent, a
// key-down after it is shown at once, and none is lost (when SDL queued the
// motion, this Right came 16 s later, or never). The program still reads
// every motion the X server sends before the key, which the sanitizers'
// build takes about 0.2 s for: the bound leaves room for that on a busy
// machine. (Sway's headless seat has no pointer: the test is for X11, and
// Windows under Wine.)
TEST_F(Keys, AFloodOfPointerMotionHoldsNoKeyDownBack)
{
    constexpr int MOTIONS = 80000;
    constexpr int BOUND_MS = 500;
    const auto start = Clock::now();
    session.movePointer(MOTIONS);
    const auto sent = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    session.tap("Right");
    const auto tapped = Clock::now();
    ASSERT_EQ(session.waitForSprite(10, 0, milliseconds(5000)), "")
        << "the Right after " << MOTIONS << " motions";
    const auto shown = std::chrono::duration_cast<milliseconds>(Clock::now() - tapped);
    EXPECT_LT(shown.count(), BOUND_MS)
        << "the Right after " << MOTIONS << " motions (sent in " << sent.count() << " ms) showed "
        << shown.count() << " ms after the tap";
    closeAndExpectStatusZero();
}

TEST_F(Keys, ABurstOfKeyDownsLosesNone)
{
    for (int n = 0; n < 300; ++n) {
        session.tap("Right");
    }
    for (int n = 0; n < 100; ++n) {
        session.tap("Down");
    }
    // 3000 and 1000 pixels, folded into the window.
    EXPECT_EQ(session.waitForSprite(440, 40), "");
    closeAndExpectStatusZero();
}

TEST_F(Keys, ModifiersMakeNoDifference)
{
    session.tap("Right", {"Shift_L"});
    ASSERT_EQ(session.waitForSprite(10, 0), "") << "Shift-Right";
    session.tap("Right", {"Control_L"});
    ASSERT_EQ(session.waitForSprite(20, 0), "") << "Ctrl-Right";
    session.tap("Down", {"Alt_L"});
    ASSERT_EQ(session.waitForSprite(20, 10), "") << "Alt-Down";
    session.tap("Left", {"Shift_R", "Control_R"});
    ASSERT_EQ(session.waitForSprite(10, 10), "") << "Shift-Ctrl-Left";
    session.tap("Up", {"Control_L", "Alt_L"});
    ASSERT_EQ(session.waitForSprite(10, 0), "") << "Ctrl-Alt-Up";
    closeAndExpectStatusZero();
}

TEST_F(Keys, OtherKeysMoveNothing)
{
    for (const char* key : {"a", "space", "Return", "Tab", "F1", "KP_Left", "KP_Up", "Shift_L",
                            "Page_Down", "Home"}) {
        session.tap(key);
    }
    // Handled in order, so once this Right shows, the others have been handled.
    session.tap("Right");
    EXPECT_EQ(session.waitForSprite(10, 0), "");
    closeAndExpectStatusZero();
}

TEST_F(Keys, AHeldArrowRepeatsAndEveryRepeatMovesAndSounds)
{
    session.hold("Right", milliseconds(1500));
    pause(milliseconds(300));
    int moves = -1;
    const Image image = session.grab();
    for (int n = 0; n < 64 && moves < 0; ++n) {
        if (compareWithSprite(image, 10 * n, 0).empty()) {
            moves = n;
        }
    }
    EXPECT_GE(moves, 3) << "the sprite should have moved on with the key repeat";
    session.waitForSound(moves);
    session.closeWindow();
    ASSERT_EQ(session.waitForExit(), 0);
    // The mixer has eight channels: a key-down that finds all eight busy
    // stays silent, and only then. Held, the key repeats too slowly for
    // that, but a loaded machine can stall the program and hand it the
    // repeats queued meanwhile in one burst.
    constexpr int MIXER_CHANNELS = 8;
    const Heard heard = session.heard();
    if (heard.peak < MIXER_CHANNELS) {
        EXPECT_NEAR(heard.playings, moves, 0.05) << "never were all channels busy";
    } else {
        EXPECT_LE(heard.playings, moves + 0.05);
    }
}

}  // namespace
