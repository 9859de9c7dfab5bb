// A long run of the real loop, in-process on SDL's dummy drivers, fed with
// every kind of event the loop sees. Checks that nothing is lost or late and
// that memory does not grow. EVENT_LOOP_SOAK_FRAMES sets the length.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <random>
#include <string>

#include "drawing.h"
#include "dummy_display.h"

// g++ and clang++ say in their own ways that AddressSanitizer is on.
#if defined(__SANITIZE_ADDRESS__)
#define EVENT_LOOP_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EVENT_LOOP_UNDER_ASAN 1
#endif
#endif

namespace {

struct Memory {
    long heapInUse;  // bytes handed out by malloc
    long resident;   // bytes of RSS
};

Memory memoryNow()
{
    long pages = 0;
    long residentPages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &residentPages) != 2) {
            residentPages = 0;
        }
        std::fclose(statm);
    }
    return {static_cast<long>(mallinfo2().uordblks), residentPages * sysconf(_SC_PAGESIZE)};
}

// Where a key-down takes the sprite, in the test's own arithmetic: 10
// pixels for an arrow, nothing for any other key, round the 640 x 480 torus.
struct Position {
    int x = 0;
    int y = 0;
};

Position afterKeyDown(Position at, SDL_Keycode key)
{
    const int dx = key == SDLK_RIGHT ? 10 : key == SDLK_LEFT ? -10 : 0;
    const int dy = key == SDLK_DOWN ? 10 : key == SDLK_UP ? -10 : 0;
    return {((at.x + dx) % 640 + 640) % 640, ((at.y + dy) % 480 + 480) % 480};
}

SDL_Event keyEvent(Uint32 type, SDL_Keycode key)
{
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    return e;
}

class Soak : public DummyDisplay {
protected:
    // True when the frame on screen shows the sprite's corners exactly at
    // (x, y): picture inside them, blue just outside.
    static bool spriteShownAt(int x, int y)
    {
        const int right = x + SPRITE_WIDTH - 1;
        const int bottom = y + SPRITE_HEIGHT - 1;
        return pixelAt(x, y) != blue() && pixelAt(right, bottom) != blue() &&
               pixelAt(x - 1, y) == blue() && pixelAt(x, y - 1) == blue() &&
               pixelAt(right + 1, bottom) == blue() && pixelAt(right, bottom + 1) == blue();
    }
};

TEST_F(Soak, TheLoopRunsLongWithoutLosingEventsOrGrowing)
{
    const char* configured = std::getenv("EVENT_LOOP_SOAK_FRAMES");
    const long frames = configured != nullptr ? std::atol(configured) : 100000;
    ASSERT_GE(frames, 2000);

    ASSERT_EQ(chdir(EVENT_LOOP_ASSETS_DIR), 0);
    loadAssets();
    ASSERT_NE(spriteSurface, nullptr);
    ASSERT_NE(keySound, nullptr);
    spriteY = 0.0;
    spriteX = 0.0;

    // What the key-downs taken so far add up to.
    Position expected;
    std::mt19937 random(20261220);
    const SDL_Keycode arrows[] = {SDL_Keycode{SDLK_RIGHT}, SDLK_LEFT, SDLK_DOWN, SDLK_UP};
    // The pass on which each queued event was pushed, oldest first.
    struct Pushed {
        long pass;
        bool intoEmptyQueue;
    };
    std::deque<Pushed> pushedOn;
    long longestWait = 0;
    long longestWaitWhenIdle = 0;
    long lateFrames = 0;
    long keyDownsTaken = 0;
    Memory early{};
    SDL_Event e;
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    const auto push = [&pushedOn](SDL_Event event, long pass) {
        SDL_PushEvent(&event);
        pushedOn.push_back({pass, pushedOn.empty()});
    };

    long pass = 0;
    for (; pass < frames || !pushedOn.empty(); ++pass) {
        // Push events for most passes, of every kind the loop meets, and stop
        // pushing near the end so that the queue runs dry.
        switch (pass < frames ? random() % 8 : 7) {
        case 0:
        case 1:
            push(keyEvent(SDL_KEYDOWN, arrows[random() % 4]), pass);
            break;
        case 2:
            push(keyEvent(SDL_KEYDOWN, SDLK_a + static_cast<SDL_Keycode>(random() % 26)), pass);
            break;
        case 3:
            push(keyEvent(SDL_KEYUP, arrows[random() % 4]), pass);
            break;
        case 4: {
            SDL_Event event{};
            event.type = SDL_MOUSEMOTION;
            event.motion.x = static_cast<Sint32>(random() % WINDOW_WIDTH);
            event.motion.y = static_cast<Sint32>(random() % WINDOW_HEIGHT);
            push(event, pass);
            break;
        }
        default:  // a pass with nothing new in the queue
            break;
        }

        e.type = SDL_FIRSTEVENT;  // so that a pass that takes nothing shows as such
        ASSERT_TRUE(loopPass(e)) << "pass " << pass;
        const bool tookOne =
            e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_MOUSEMOTION;
        if (tookOne) {
            ASSERT_FALSE(pushedOn.empty()) << "an event that was never pushed, pass " << pass;
            const long wait = pass - pushedOn.front().pass;
            longestWait = std::max(longestWait, wait);
            if (pushedOn.front().intoEmptyQueue) {
                longestWaitWhenIdle = std::max(longestWaitWhenIdle, wait);
            }
            pushedOn.pop_front();
        }
        if (e.type == SDL_KEYDOWN) {
            ++keyDownsTaken;
            expected = afterKeyDown(expected, e.key.keysym.sym);
            // The frame of the very pass that took the key-down shows its move.
            if (!spriteShownAt(expected.x, expected.y)) {
                ++lateFrames;
            }
        }
        if (pass == 999) {
            early = memoryNow();
        }
    }
    const Memory late = memoryNow();

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    int passesToQuit = 1;
    while (loopPass(e) && passesToQuit < 3) {
        ++passesToQuit;
    }
    EXPECT_EQ(e.type, SDL_QUIT) << "the quit request ends the loop";
    EXPECT_LE(passesToQuit, 2);

    EXPECT_GT(keyDownsTaken, frames / 4);
    EXPECT_EQ(spriteX, expected.x);
    EXPECT_EQ(spriteY, expected.y);
    EXPECT_EQ(lateFrames, 0) << "key-downs not shown by the frame of the pass that took them";
    // An event pushed into an idle loop is taken by the next pass, or by the
    // one after when it lands behind the marker with which SDL's poll ends
    // each round of input (a pass that takes nothing). Under a steady stream
    // of events no backlog builds up.
    EXPECT_LE(longestWaitWhenIdle, 2) << "passes an event waited in an idle loop";
    EXPECT_LE(longestWait, 16) << "passes an event waited in a busy loop";
    std::printf(
        "%ld passes, %ld key-downs taken; longest wait in the queue: %ld passes when "
        "idle, %ld when busy\n",
        pass, keyDownsTaken, longestWaitWhenIdle, longestWait);
#if defined(EVENT_LOOP_UNDER_ASAN)
    // The sanitizer's own allocator keeps freed memory aside; its leak check
    // covers this build instead.
    (void)early;
    (void)late;
#else
    const long page = sysconf(_SC_PAGESIZE);
    EXPECT_LE(late.heapInUse - early.heapInUse, 2 * page) << "heap in use grew";
    EXPECT_LE(late.resident - early.resident, 2 * page) << "resident memory grew";
#endif
}

}  // namespace
