#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app.h"
#include "asset_file.h"
#include "messages.h"
#include "picture_loader.h"
#include "platform.h"
#include "sound_loader.h"

// Which video drivers count as a display a user can see.

bool isInvisibleDriver(const char* driver)
{
    return SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0;
}

bool driverWasRequested(const char* requested, const char* driver)
{
    if (requested == nullptr) {
        return false;
    }
    const size_t length = SDL_strlen(driver);
    const char* name = requested;
    while (true) {
        const char* comma = SDL_strchr(name, ',');
        const size_t nameLength =
            comma != nullptr ? static_cast<size_t>(comma - name) : SDL_strlen(name);
        if (nameLength == length && SDL_strncasecmp(name, driver, length) == 0) {
            return true;
        }
        if (comma == nullptr) {
            return false;
        }
        name = comma + 1;
    }
}

namespace {

// What loading had to say, kept until both files have been tried: then
// said on stderr, or, where nobody reads it, in one message box.
std::vector<AssetTrouble> troubles;
std::vector<std::string> otherLines;
std::string filesFolder;  // where an installed program's own files are, if elsewhere
std::string programFolder;

// Each file is opened once, looked at, and loaded from that same open
// file, so that one which could block the program or exhaust its memory is
// never handed to the loaders, even when it is swapped in at the last moment.
SDL_Surface* loadPicture(const DecodeBudget& budget)
{
    PlatformFile file;
    const Problem problem = openAssetFile(PICTURE_FILE, MAX_PICTURE_FILE_BYTES, file);
    if (problem) {
        troubles.push_back({Asset::picture, problem});
        return nullptr;
    }
    const DecodedPicture picture = decodePicture(file, budget);
    if (picture.surface == nullptr) {
        troubles.push_back({Asset::picture, picture.problem});
    } else if (picture.cut) {
        otherLines.push_back(pictureCutLine(LOADING_SECONDS));
    }
    return picture.surface;
}

// The mixer is handed the very bytes that were checked.
Mix_Chunk* loadSound(const DecodeBudget& budget)
{
    PlatformFile file;
    std::vector<Uint8> wav;
    Problem problem = openAssetFile(SOUND_FILE, MAX_SOUND_FILE_BYTES, file);
    if (!problem) {
        problem = readWhole(file, wav, budget);
    }
    if (!problem) {
        problem.reason = checkSound(wav);
    }
    if (problem) {
        troubles.push_back({Asset::sound, problem});
        return nullptr;
    }
    pinSdlWaveSettings();  // SDL decodes it as the check counted
    Mix_Chunk* sound =
        Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1);
    if (sound == nullptr) {
        troubles.push_back({Asset::sound, {undecodableSound(), SDL_GetError()}});
    }
    return sound;
}

struct FreeWithSdl {
    void operator()(char* text) const { SDL_free(text); }
};

// Whether the folder holds a regular file of that name.
bool holdsFile(const std::string& folder, const char* name)
{
    PlatformFile file;
    return openForReading((folder + "/" + name).c_str(), file).empty() && file.regular;
}

// After a failed load: when this is an installed program started elsewhere
// (from a terminal, say), where its own picture and sound are.
void hintAtInstalledAssets()
{
    const std::unique_ptr<char, FreeWithSdl> base(SDL_GetBasePath());
    if (base == nullptr) {
        return;
    }
    const std::string assets =
        existingFolder(std::string(base.get()) + EVENT_LOOP_ASSETS_FROM_PROGRAM);
    if (assets.empty() || existingFolder(".") == assets || !holdsFile(assets, PICTURE_FILE)) {
        return;
    }
    filesFolder = assets;
    programFolder = base.get();
}

// Everything loading had to say: a line each on stderr, or one box.
void sayWhatLoadingFound(SDL_Window* over)
{
    if (linesAreSeen()) {
        for (const AssetTrouble& trouble : troubles) {
            reportLine(assetLine(trouble, thisSystem()));
        }
        for (const std::string& line : otherLines) {
            reportLine(line);
        }
        if (!filesFolder.empty()) {
            reportLine(installedAssetsLine(filesFolder, programFolder, thisSystem()));
        }
    } else {
        showWarning(over, boxText(troubles, existingFolder("."), filesFolder, otherLines));
    }
    troubles.clear();
    otherLines.clear();
    filesFolder.clear();
    programFolder.clear();
}

// A reason the program cannot start: on stderr, and where a user who
// started it without a terminal sees it.
void reportStartupFailure(const std::string& line)
{
    reportLine(line);
    showStartupFailure(line);
}

void reportSdlFailure(std::string (*line)(const std::string& details))
{
    reportStartupFailure(line(SDL_GetError()));
}

// Only what the loop acts on is queued: the quit request, key-downs and
// the window's own events. Everything else (pointer motion, buttons, the
// wheel, touches, text input, key-ups, devices coming and going) is turned
// off where SDL makes it, so that a flood of it can never stand between a
// key-down and the pass that takes it, nor push one out of SDL's queue.
// SDL's own poll marker stays on.
void ignoreUnusedEvents()
{
    SDL_StopTextInput();
    for (Uint32 type = SDL_FIRSTEVENT + 1; type < SDL_USEREVENT; ++type) {
        if (type != SDL_QUIT && type != SDL_KEYDOWN && type != SDL_WINDOWEVENT &&
            type != SDL_POLLSENTINEL) {
            SDL_EventState(type, SDL_IGNORE);
        }
    }
}

}  // namespace

int presentationFactor(double desktopScale, int usableWidth, int usableHeight,
                       const WindowFrame& frame)
{
    constexpr int LARGEST = 8;
    const int frameWidth = frame.left + frame.right;
    const int frameHeight = frame.top + frame.bottom;
    int factor = 1;
    while (factor < LARGEST && desktopScale >= factor + 0.5 &&
           WINDOW_WIDTH * (factor + 1) + frameWidth <= usableWidth &&
           WINDOW_HEIGHT * (factor + 1) + frameHeight <= usableHeight) {
        ++factor;
    }
    return factor;
}

SDL_Point windowPosition(const SDL_Rect& usable, int width, int height, const WindowFrame& frame)
{
    const auto place = [](int start, int room, int before, int size, int after) {
        const int spare = room - (before + size + after);
        return start + (spare > 0 ? spare / 2 : 0) + before;
    };
    return {place(usable.x, usable.w, frame.left, width, frame.right),
            place(usable.y, usable.h, frame.top, height, frame.bottom)};
}

bool startUp()
{
    setUpStandardStreams();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        reportSdlFailure(cannotStartSdlLine);
        return false;
    }
    ignoreUnusedEvents();

    // With no display SDL falls back to a driver that shows nothing; that is
    // only what the user wants when they asked for it by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (isInvisibleDriver(driver) && !driverWasRequested(SDL_getenv("SDL_VIDEODRIVER"), driver)) {
        const DisplayFacts facts = displayFacts();
        reportStartupFailure(
            noDisplayLine(thisSystem() == System::windows
                              ? noWindowsDesktop()
                              : describeMissingDisplay(facts.x11Display, facts.waylandDisplay,
                                                       facts.xServerAnswers, facts.xAuthority)));
        return false;
    }

    // On X11 the window is shown once its surface is made: SDL's renderer,
    // where it draws (below), makes the window anew, and the window a user
    // sees is then the one it draws into.
    const bool x11 = SDL_strcmp(driver, "x11") == 0;
    // On a desktop that enlarges what it shows (Windows at 200 %, say), the
    // window is as large as it would look at 100 %, by a whole factor, so
    // that every pixel stays sharp. The factor is chosen once, for the
    // display the window opens on, with the frame the system draws around
    // it, and the whole window is centred in what the taskbar leaves.
    SDL_Rect usable{0, 0, WINDOW_WIDTH, WINDOW_HEIGHT};
    SDL_GetDisplayUsableBounds(0, &usable);
    const double scale = desktopScale();
    const WindowFrame frame = windowFrame(scale);
    presentFactor = presentationFactor(scale, usable.w, usable.h, frame);
    const int width = WINDOW_WIDTH * presentFactor;
    const int height = WINDOW_HEIGHT * presentFactor;
    const SDL_Point at = windowPosition(usable, width, height, frame);
    window = SDL_CreateWindow("Event Loop", at.x, at.y, width, height,
                              x11 ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    if (window == nullptr) {
        reportSdlFailure(cannotOpenWindowLine);
        return false;
    }
    // On X11 present the window surface as it is, not through a renderer
    // and texture of SDL's own, where SDL has a pixel format for the
    // screen (it has none for 10-bit colour, which its renderer then draws).
    if (x11 && SDL_GetWindowPixelFormat(window) != SDL_PIXELFORMAT_UNKNOWN) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (!takeWindowSurface()) {
        reportSdlFailure(noSurfaceLine);
        return false;
    }
    SDL_ShowWindow(window);

    // Without an audio device the program simply stays silent.
    // Nobody reading stderr is not told: there is nothing to do about it.
    if (openMixer() != 0 && linesAreSeen()) {
        reportLine(noAudioLine(SDL_GetError()));
    }
    return true;
}

void loadAssets()
{
    // One deadline for reading both files and decoding the picture: the
    // sound first, read whole and quickly as a rule, then the picture,
    // which is decoded for as long as the time lasts.
    const DecodeBudget budget = deadlineFromNow(LOADING_SECONDS);
    bool failed = false;
    // Without an audio device (start-up has said so) there is nothing to load into.
    if (Mix_QuerySpec(nullptr, nullptr, nullptr) != 0) {
        keySound = loadSound(budget);
        failed = keySound == nullptr;
    }
    spriteSurface = loadPicture(budget);
    failed = failed || spriteSurface == nullptr;
    if (failed) {
        hintAtInstalledAssets();
    }
    // Said picture first, whatever was loaded first.
    std::stable_sort(
        troubles.begin(), troubles.end(),
        [](const AssetTrouble& a, const AssetTrouble& b) { return a.asset < b.asset; });
    sayWhatLoadingFound(window);
}

void shutDown()
{
    SDL_FreeSurface(spriteSurface);
    spriteSurface = nullptr;
    releaseWindowSurfaces();
    SDL_DestroyWindow(window);  // takes its own surface with it
    window = nullptr;
    Mix_FreeChunk(keySound);
    keySound = nullptr;
    Mix_CloseAudio();
    Mix_Quit();
    SDL_Quit();
}
