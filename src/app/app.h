// The application shell: the library handles, the sprite position and the
// pieces of the event loop that main puts together.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <string>

constexpr int WINDOW_WIDTH = 640;
constexpr int WINDOW_HEIGHT = 480;

// Distance in window pixels of one arrow-key key-down.
constexpr double MOVE_STEP = 10.0;

// Both assets are bare names, looked up in the working directory.
constexpr const char* PICTURE_FILE = "fenwix.jpg";
constexpr const char* SOUND_FILE = "high.wav";

// Created by startUp and loadAssets, released by shutDown.
extern SDL_Window* window;
extern SDL_Surface* screenSurface;  // the window's own surface
extern SDL_Surface* spriteSurface;  // the picture exactly as decoded
extern Mix_Chunk* keySound;

// Top-left corner of the sprite in window pixels.
extern double spriteX;
extern double spriteY;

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
// Why no display was reached, from the DISPLAY and WAYLAND_DISPLAY the
// program was given (either may be null), and whether an X server answers
// at that DISPLAY all the same (then it refused the program; XAUTHORITY
// names the file of cookies the program offered it).
std::string describeMissingDisplay(const char* x11Display, const char* waylandDisplay,
                                   bool xServerAnswers = false, const char* xAuthority = nullptr);
