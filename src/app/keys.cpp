#include "app/app.h"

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
