// Frames per second of the real loop on whatever display SDL finds: the
// program's own start-up, assets and loop passes, for a set time, and the
// time from the start to the first frame. Run by scripts/fps.sh under X11,
// Wayland and Wine. Takes the seconds to run (default 3) and the folder of
// the picture and sound (default: ours).
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app.h"

int main(int argc, char** argv)
{
    const auto started = std::chrono::steady_clock::now();
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const char* assets = argc > 2 ? argv[2] : EVENT_LOOP_ASSETS_DIR;
    if (chdir(assets) != 0) {
        std::fprintf(stderr, "display-fps: cannot enter %s: %s\n", assets, std::strerror(errno));
        return 1;
    }
    if (!startUp()) {  // it has said why
        shutDown();
        return 1;
    }
    loadAssets();
    spriteX = 0.0;
    spriteY = 0.0;

    SDL_Event e;
    if (!loopPass(e)) {
        shutDown();
        return 1;
    }
    const std::chrono::duration<double, std::milli> firstFrame =
        std::chrono::steady_clock::now() - started;
    const Uint64 start = SDL_GetPerformanceCounter();
    const auto end =
        start + static_cast<Uint64>(seconds * static_cast<double>(SDL_GetPerformanceFrequency()));
    long frames = 0;
    Uint64 now = start;
    while (now < end && loopPass(e)) {
        ++frames;
        now = SDL_GetPerformanceCounter();
    }
    const double elapsed =
        static_cast<double>(now - start) / static_cast<double>(SDL_GetPerformanceFrequency());
    std::printf("%s %.0f %.0f\n", SDL_GetCurrentVideoDriver(),
                static_cast<double>(frames) / elapsed, firstFrame.count());
    shutDown();
    return 0;
}
