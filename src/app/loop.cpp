#include "app/app.h"
#include "drawing/drawing.h"

bool loopPass(SDL_Event& e)
{
    if (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) {
            return false;
        }
        if (e.type == SDL_KEYDOWN) {
            const Step step = keyStep(e.key.keysym.sym);
            spriteX += step.dx;
            spriteY += step.dy;
            // Every key-down plays the sound once, on the first free channel.
            Mix_PlayChannel(-1, keySound, 0);
        } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            // SDL drops the window's surface when its size changes.
            screenSurface = SDL_GetWindowSurface(window);
        }
    }
    // Without a surface there is nothing to draw into until the next change.
    if (screenSurface != nullptr) {
        drawFrame();
    }
    return true;
}
