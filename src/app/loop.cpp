#include "app.h"

Mix_Chunk* keySound = nullptr;

// Only the key code counts: modifiers and the repeat flag are not looked at.
Step keyStep(SDL_Keycode key)
{
    switch (key) {
    case SDLK_RIGHT:
        return {MOVE_STEP, 0.0};
    case SDLK_LEFT:
        return {-MOVE_STEP, 0.0};
    case SDLK_DOWN:  // window y grows downwards
        return {0.0, MOVE_STEP};
    case SDLK_UP:
        return {0.0, -MOVE_STEP};
    default:
        return {0.0, 0.0};
    }
}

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
            takeWindowSurface();
        }
    }
    // Without a surface there is nothing to draw into until the next change.
    if (windowSurface != nullptr) {
        drawFrame();
    }
    return true;
}
