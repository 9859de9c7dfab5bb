// The application shell: start-up and shutdown, the assets, and the event
// loop with its keys and its sound. It draws with drawing/ and reaches the
// system through platform/.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include "drawing.h"
#include "platform.h"

// Distance in window pixels of one arrow-key key-down.
constexpr double MOVE_STEP = 10.0;

// Both assets are bare names, looked up in the working directory.
constexpr const char* PICTURE_FILE = "fenwix.jpg";
constexpr const char* SOUND_FILE = "high.wav";

// Made by loadAssets, released by shutDown (the other handles, which the
// frame draws with, are in drawing.h).
extern Mix_Chunk* keySound;

// The whole factor the window is presented at on a desktop that enlarges
// what it shows by `desktopScale` (1.5 at 150 %): the nearest whole number,
// a half rounding up (150 % gives 2: a window a third larger than at 100 %
// rather than a third smaller), at least 1, and no more than lets the
// 640 x 480 world, so enlarged, fit the display's usable area with the
// window's frame around it.
int presentationFactor(double desktopScale, int usableWidth, int usableHeight,
                       const WindowFrame& frame = {});
// Where a window of that content size and frame goes (its content's
// top-left corner): the whole window centred in the usable area, and
// where it does not fit, its frame's top-left corner there, so that its
// title bar can be reached.
SDL_Point windowPosition(const SDL_Rect& usable, int width, int height, const WindowFrame& frame);

// Starts SDL, opens the window and the audio device. Returns false, after
// saying why on stderr, when no visible window with a surface can be made.
bool startUp();
void loadAssets();
// Releases whatever startUp and loadAssets made; safe after a failed startUp.
void shutDown();

// How far one key-down of the given key moves the sprite.
struct Step {
    double dx;
    double dy;
};
Step keyStep(SDL_Keycode key);

// One pass of the main loop: takes at most one event, then draws a frame.
// Returns false, without drawing, once the quit request has been taken.
// A change of the window's size takes the window's new surface.
bool loopPass(SDL_Event& e);

// True for SDL's video drivers that show nothing on any screen.
bool isInvisibleDriver(const char* driver);
// True when `driver` is named in `requested`, SDL's comma-separated
// SDL_VIDEODRIVER list (which may be null).
bool driverWasRequested(const char* requested, const char* driver);
