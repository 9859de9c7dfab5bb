#include "app/app.h"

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

    SDL_Event e;
    while (loopPass(e)) {
    }

    shutDown();
    return 0;
}
