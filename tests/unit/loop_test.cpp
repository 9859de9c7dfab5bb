#include "dummy_display.h"

namespace {

SDL_Event keyDown(SDL_Keycode key, Uint16 mod = KMOD_NONE, Uint8 repeat = 0)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat;
    e.key.keysym.sym = key;
    // The scancode follows from the current keyboard layout, so key and place agree unless
    // withScancode sets them apart.
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event withScancode(SDL_Event e, SDL_Scancode scancode)
{
    e.key.keysym.scancode = scancode;
    return e;
}

SDL_Event ofType(Uint32 type)
{
    SDL_Event e{};
    e.type = type;
    return e;
}

int queued()
{
    // With no buffer and SDL_PEEKEVENT, SDL returns the number of queued events and leaves them in
    // place.
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
}

class LoopPass : public DummyDisplay {
protected:
    void SetUp() override
    {
        emptyQueue();
        spriteX = 100.0;
        spriteY = 100.0;
    }

    // Drops what start-up left in the queue, such as the window's own events.
    static void emptyQueue()
    {
        // Pumping first moves the system's pending events into the queue, where the flush can
        // reach them. The other way round they would turn up in a later pass.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // Queues the event alone, runs one pass and reports whether the loop goes on.
    static bool pass(SDL_Event e)
    {
        emptyQueue();
        // SDL copies the event into its queue, so a local one will do.
        SDL_PushEvent(&e);
        SDL_Event polled;
        return loopPass(polled);
    }
};

TEST_F(LoopPass, ArrowsMoveTheSameWhateverModifiersOrRepeat)
{
    struct Case {
        const char* what;
        SDL_Event event;
        double x, y;
    };
    // Each case starts where the one before it ended, from (100, 100), so x and y are running
    // totals. Adding, removing or moving a case changes the expected values after it.
    const Case cases[] = {
        {"Right", keyDown(SDLK_RIGHT), 110, 100},
        {"Shift-Left", keyDown(SDLK_LEFT, KMOD_LSHIFT), 100, 100},
        {"Ctrl-Down", keyDown(SDLK_DOWN, KMOD_LCTRL), 100, 110},
        {"Alt-Up", keyDown(SDLK_UP, KMOD_LALT), 100, 100},
        {"repeated Right", keyDown(SDLK_RIGHT, KMOD_NONE, 1), 110, 100},
        {"Shift-Ctrl repeated Down", keyDown(SDLK_DOWN, KMOD_LSHIFT | KMOD_RCTRL, 1), 110, 110},
        {"a", keyDown(SDLK_a), 110, 110},
        // Only the key code counts, not where the key sits on the keyboard.
        {"Right on a remapped key", withScancode(keyDown(SDLK_RIGHT), SDL_SCANCODE_A), 120, 110},
        {"a on the Right key's place", withScancode(keyDown(SDLK_a), SDL_SCANCODE_RIGHT), 120, 110},
        {"Left back", keyDown(SDLK_LEFT), 110, 110},
        {"keypad 4", keyDown(SDLK_KP_4, KMOD_NUM), 110, 110},
        {"key-up of Right",
         [] {
             SDL_Event e = keyDown(SDLK_RIGHT);
             // The state still says SDL_PRESSED, so only the event's type marks this as a release.
             e.type = SDL_KEYUP;
             return e;
         }(),
         110, 110},
        {"mouse motion", ofType(SDL_MOUSEMOTION), 110, 110},
        {"window event", ofType(SDL_WINDOWEVENT), 110, 110},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(pass(c.event)) << c.what;
        EXPECT_EQ(spriteX, c.x) << c.what;
        EXPECT_EQ(spriteY, c.y) << c.what;
    }
}

TEST_F(LoopPass, TakesOneEventPerPass)
{
    // Pushed directly, since pass() empties the queue before each event and could never leave
    // several waiting.
    for (int n = 0; n < 3; ++n) {
        SDL_Event e = keyDown(SDLK_RIGHT);
        SDL_PushEvent(&e);
    }
    SDL_Event e;
    ASSERT_TRUE(loopPass(e));
    EXPECT_EQ(spriteX, 110.0);
    EXPECT_EQ(queued(), 2);
    ASSERT_TRUE(loopPass(e));
    ASSERT_TRUE(loopPass(e));
    EXPECT_EQ(spriteX, 130.0);
    // An empty queue still gives a pass with a frame.
    ASSERT_TRUE(loopPass(e));
    EXPECT_EQ(spriteX, 130.0);
}

// What the window system sends that the loop has no use for never enters
// the queue: a key-down behind a flood of pointer motion is the next event.
TEST_F(LoopPass, AKeyDownIsNeverBehindEventsTheLoopIgnores)
{
    // The dummy driver has no pointer of its own: SDL sends the motion itself.
    for (int n = 0; n < 20000; ++n) {
        SDL_WarpMouseInWindow(window, n % WINDOW_WIDTH, n % WINDOW_HEIGHT);
    }
    SDL_Event right = keyDown(SDLK_RIGHT);
    SDL_PushEvent(&right);
    SDL_PumpEvents();
    EXPECT_EQ(queued(), 1);
    SDL_Event e;
    ASSERT_TRUE(loopPass(e));
    EXPECT_EQ(spriteX, 110.0);
}

TEST_F(LoopPass, QuitEndsTheLoopAndLeavesLaterEventsAlone)
{
    SDL_Event quit = ofType(SDL_QUIT);
    SDL_Event right = keyDown(SDLK_RIGHT);
    SDL_PushEvent(&quit);
    SDL_PushEvent(&right);
    // A mark that any further frame would paint over.
    const Uint32 mark = SDL_MapRGB(screenSurface->format, 255, 0, 0);
    SDL_FillRect(screenSurface, nullptr, mark);
    SDL_Event e;
    EXPECT_FALSE(loopPass(e));
    EXPECT_EQ(spriteX, 100.0);
    // The arrow behind the quit is still queued and has not moved the sprite. The next test's
    // SetUp drops it.
    EXPECT_EQ(queued(), 1);
    EXPECT_EQ(pixelAt(320, 240), mark) << "the quitting pass draws no frame";
}

// The window pixel at (x, y) of whatever size the surface has.
Uint32 surfacePixel(int x, int y)
{
    // pixelAt folds by the fixed window size and would read (799, 599) of a larger surface at
    // (159, 119), so this one takes the coordinates as they are.
    const auto* row = static_cast<const Uint8*>(screenSurface->pixels) +
                      static_cast<ptrdiff_t>(y) * screenSurface->pitch;
    return reinterpret_cast<const Uint32*>(row)[x];
}

TEST_F(LoopPass, ASizeChangeTakesTheWindowsNewSurface)
{
    // At the origin the sprite stays clear of the bottom right corner in all three sizes, so that
    // corner must be blue.
    spriteX = 0.0;
    spriteY = 0.0;
    // The last size is the usual one again, as the window is shared with the tests that follow.
    for (const auto& [width, height] : {std::pair{800, 600}, {320, 200}, {640, 480}}) {
        // SDL drops the old surface and queues the change.
        SDL_SetWindowSize(window, width, height);
        SDL_Event e;
        // Other window events may be queued ahead of the size change and a pass takes only one,
        // hence several passes.
        for (int n = 0; n < 4; ++n) {
            ASSERT_TRUE(loopPass(e));
        }
        ASSERT_NE(screenSurface, nullptr);
        ASSERT_EQ(screenSurface->w, width);
        ASSERT_EQ(screenSurface->h, height);
        EXPECT_EQ(surfacePixel(width - 1, height - 1), blue()) << "the frame fills all of it";
    }
}

TEST_F(LoopPass, TheFrameOfTheSamePassFoldsAMoveAcrossTheEdge)
{
    spriteX = 0.0;
    spriteY = 0.0;
    EXPECT_TRUE(pass(keyDown(SDLK_LEFT)));
    // The move gives -10 and the frame drawn in the same pass folds it to 630. The step up
    // likewise ends at -10 + 480 = 470.
    EXPECT_EQ(spriteX, 630.0);
    EXPECT_TRUE(pass(keyDown(SDLK_UP)));
    EXPECT_EQ(spriteY, 470.0);
}

}  // namespace
