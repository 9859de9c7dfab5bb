#include "app.h"
#include "platform.h"

namespace {

// The one event every pass polls into. Not a local of main: in a browser,
// main returns before the passes run.
SDL_Event e;

bool pass()
{
    return loopPass(e);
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
