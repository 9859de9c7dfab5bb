#include <SDL.h>
#include <emscripten.h>

#include "platform.h"

namespace {

bool (*framePass)() = nullptr;
void (*frameFinish)() = nullptr;

// One animation frame: a pass, and more while events wait, so that input
// is taken in the frame it arrives in and never queues behind a backlog.
void animationFrame()
{
    bool going = framePass();
    while (going && SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
        going = framePass();
    }
    if (!going) {
        emscripten_cancel_main_loop();
        frameFinish();
    }
}

}  // namespace

void runPasses(bool (*pass)(), void (*finish)())
{
    framePass = pass;
    frameFinish = finish;
    // Every animation frame; main's stack is left at once, so the pass must
    // keep nothing there.
    emscripten_set_main_loop(animationFrame, 0, false);
}
