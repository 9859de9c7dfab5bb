#include <SDL_image.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/asset_checks.h"

namespace {

// SDL's reason, or ours where SDL left it empty.
const char* sdlReason(const char* fallback)
{
    const char* reason = SDL_GetError();
    return reason[0] != '\0' ? reason : fallback;
}

void reportSdlFailure(const char* what, const char* fallback)
{
    std::fprintf(stderr, "event-loop: %s: %s\n", what, sdlReason(fallback));
}

void reportAssetFailure(const char* file, const char* consequence, const std::string& reason)
{
    std::fprintf(stderr, "event-loop: cannot load \"%s\" (%s): %s\n", file, consequence,
                 reason.c_str());
}

// True when the file passed its checks, else says why not.
bool looksLoadable(const char* file, const char* consequence, const std::string& problem)
{
    if (!problem.empty()) {
        reportAssetFailure(file, consequence, problem);
    }
    return problem.empty();
}

// The path as the shell reads it.
std::string shellQuoted(const std::string& path)
{
    if (path.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+") ==
        std::string::npos) {
        return path;
    }
    std::string quoted = "'";
    for (const char c : path) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

struct FreeWithSdl {
    void operator()(char* text) const { SDL_free(text); }
};
struct FreeWithC {
    void operator()(char* text) const { std::free(text); }  // NOLINT(cppcoreguidelines-no-malloc)
};

// After a failed load: when this is an installed program started elsewhere
// (from a terminal, say), where its own picture and sound are.
void hintAtInstalledAssets()
{
    const std::unique_ptr<char, FreeWithSdl> programFolder(SDL_GetBasePath());
    if (programFolder == nullptr) {
        return;
    }
    const std::string installed = std::string(programFolder.get()) + EVENT_LOOP_ASSETS_FROM_PROGRAM;
    const std::unique_ptr<char, FreeWithC> assets(realpath(installed.c_str(), nullptr));
    const std::unique_ptr<char, FreeWithC> here(realpath(".", nullptr));
    struct stat status {};
    if (assets == nullptr || stat(assets.get(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        (here != nullptr && std::string(here.get()) == assets.get())) {
        return;
    }
    std::fprintf(stderr,
                 "event-loop: the installed picture and sound are in %s; start it there with "
                 "\"cd %s && %sevent-loop\", or from the desktop's menu\n",
                 assets.get(), shellQuoted(assets.get()).c_str(),
                 shellQuoted(programFolder.get()).c_str());
}

}  // namespace

bool startUp()
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        reportSdlFailure("cannot start SDL", "SDL gave no reason");
        return false;
    }

    // With no display SDL falls back to a driver that shows nothing; that is
    // only what the user wants when they asked for it by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (isInvisibleDriver(driver) && !driverWasRequested(SDL_getenv("SDL_VIDEODRIVER"), driver)) {
        std::fprintf(
            stderr, "event-loop: cannot open a window: no display is reachable (%s)\n",
            describeMissingDisplay(SDL_getenv("DISPLAY"), SDL_getenv("WAYLAND_DISPLAY")).c_str());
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
        reportSdlFailure("cannot open a window", "SDL gave no reason");
        return false;
    }
    screenSurface = SDL_GetWindowSurface(window);
    if (screenSurface == nullptr) {
        reportSdlFailure("cannot open a window", "the window has no drawing surface");
        return false;
    }

    // Without an audio device the program simply stays silent.
    if (Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 2048) != 0) {
        std::fprintf(stderr, "event-loop: no audio device: %s; keys stay silent\n",
                     sdlReason("SDL gave no reason"));
    }
    return true;
}

// Each file is looked at first, so that one which could block the program or
// exhaust its memory is never handed to the loaders.
void loadAssets()
{
    constexpr const char* BLUE = "the window stays blue";
    if (looksLoadable(PICTURE_FILE, BLUE, checkPictureFile(PICTURE_FILE))) {
        spriteSurface = IMG_Load(PICTURE_FILE);
        if (spriteSurface == nullptr) {
            reportAssetFailure(PICTURE_FILE, BLUE, sdlReason("it could not be decoded"));
        }
    }
    bool failed = spriteSurface == nullptr;

    // Without an audio device (start-up has said so) there is nothing to load into.
    if (Mix_QuerySpec(nullptr, nullptr, nullptr) != 0) {
        constexpr const char* SILENT = "keys stay silent";
        if (looksLoadable(SOUND_FILE, SILENT, checkSoundFile(SOUND_FILE))) {
            keySound = Mix_LoadWAV(SOUND_FILE);
            if (keySound == nullptr) {
                reportAssetFailure(SOUND_FILE, SILENT, sdlReason("it could not be decoded"));
            }
        }
        failed = failed || keySound == nullptr;
    }
    if (failed) {
        hintAtInstalledAssets();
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
