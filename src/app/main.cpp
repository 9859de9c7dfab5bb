#include "app/app.h"
#include "platform/frames.h"

namespace {

SDL_Event event;

bool pass()
{
    return loopPass(event);
}

}  // namespace

int main(int argc, char* argv[])
{
    (void)argc;  // the program has no command-line options
    (void)argv;

    if (!startUp()) {
        shutDown();
        return 1;
    }
    loadAssets();
    spriteY = 0.0;
    spriteX = 0.0;

    runPasses(pass, shutDown);
    return 0;
}
