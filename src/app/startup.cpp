#include <SDL_image.h>

#include <cstdio>

#include "app/app.h"

namespace {

void reportSdlFailure(const char* what)
{
    std::fprintf(stderr, "event-loop: %s: %s\n", what, SDL_GetError());
}

void reportAssetFailure(const char* file, const char* consequence)
{
    std::fprintf(stderr, "event-loop: cannot load \"%s\" (%s): %s\n", file, consequence,
                 SDL_GetError());
}

}  // namespace

bool startUp()
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        reportSdlFailure("cannot start SDL");
        return false;
    }

    // With no display SDL falls back to a driver that shows nothing; that is
    // only what the user wants when they asked for it by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (isInvisibleDriver(driver) && !driverWasRequested(SDL_getenv("SDL_VIDEODRIVER"), driver)) {
        std::fprintf(stderr,
                     "event-loop: cannot open a window: no display is reachable "
                     "(SDL found only its \"%s\" video driver; is DISPLAY set?)\n",
                     driver);
        return false;
    }

    // On X11 present the window surface as it is, not through a renderer
    // and texture of SDL's own.
    if (SDL_strcmp(driver, "x11") == 0) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }

    window = SDL_CreateWindow("Event Loop", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                              WINDOW_WIDTH, WINDOW_HEIGHT, SDL_WINDOW_SHOWN);
    if (window == nullptr) {
        reportSdlFailure("cannot open a window");
        return false;
    }
    screenSurface = SDL_GetWindowSurface(window);
    if (screenSurface == nullptr) {
        reportSdlFailure("cannot open a window");
        return false;
    }

    // Without an audio device the program simply stays silent.
    Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 2048);
    return true;
}

void loadAssets()
{
    spriteSurface = IMG_Load(PICTURE_FILE);
    if (spriteSurface == nullptr) {
        reportAssetFailure(PICTURE_FILE, "the window stays blue");
    }
    keySound = Mix_LoadWAV(SOUND_FILE);
    if (keySound == nullptr) {
        reportAssetFailure(SOUND_FILE, "keys stay silent");
    }
}

void shutDown()
{
    SDL_FreeSurface(spriteSurface);
    spriteSurface = nullptr;
    SDL_DestroyWindow(window);  // takes screenSurface with it
    window = nullptr;
    screenSurface = nullptr;
    Mix_FreeChunk(keySound);
    keySound = nullptr;
    Mix_CloseAudio();
    Mix_Quit();
    SDL_Quit();
}
