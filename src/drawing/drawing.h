// Drawing: one frame of the wrap-around window, and the rectangle
// arithmetic behind it. It draws what the application has made and moved;
// the state it reads is declared here, so that drawing needs nothing of
// the application's.
#pragma once

#include <SDL.h>

#include <memory>

// The window, and the world that wraps around at its edges.
constexpr int WINDOW_WIDTH = 640;
constexpr int WINDOW_HEIGHT = 480;

constexpr int SPRITE_WIDTH = 150;
constexpr int SPRITE_HEIGHT = 100;

// Picture pixels per sprite pixel: the sprite stands for a 921 x 900 picture.
constexpr double PICTURE_SCALE_X = 6.14;
constexpr double PICTURE_SCALE_Y = 9.0;
// The part of the picture that is ever drawn: its top-left corner.
constexpr int DRAWN_PICTURE_WIDTH = 921;
constexpr int DRAWN_PICTURE_HEIGHT = 900;

// What a frame draws. The application's start-up makes the handles and
// its shutdown releases them; a frame only reads them.
extern SDL_Window* window;
extern SDL_Surface* screenSurface;  // the 640 x 480 world a frame draws into
extern SDL_Surface* spriteSurface;  // the picture exactly as decoded
// Where a frame is presented: the window's own surface. At a presentation
// factor of 1 it is screenSurface itself; above 1, screenSurface is a
// surface of its own and presenting enlarges it into this one's top-left,
// each pixel a square block of presentFactor pixels a side.
extern SDL_Surface* windowSurface;
extern int presentFactor;

// Top-left corner of the sprite in window pixels: moved by the keys,
// folded back into the window by every frame.
extern double spriteX;
extern double spriteY;

// Fills the window blue, folds the sprite position back into the window,
// blits the sprite as nine clipped copies and presents the frame.
void drawFrame();
// Fills a surface with the background's blue, in the surface's own format.
void fillBackground(SDL_Surface* surface);

// Takes the window's surface, which SDL makes anew when the window's size
// changes. At a factor above 1 the world keeps a 640 x 480 surface of its
// own, and what the enlarged world does not cover is painted blue once.
// Returns false when the window has no surface.
bool takeWindowSurface();
// Frees the world's own surface, if it has one, and forgets both; before
// the window goes, which takes its own surface with it.
void releaseWindowSurfaces();
// Presents what screenSurface holds in the window, enlarged by
// presentFactor, nearest-neighbour, where that is above 1.
void presentFrame();

// Folds the sprite position back into the window and stores it.
void foldPosition();

// The rectangles of one of the nine copies of the sprite, offset by i window
// widths and j window heights: where it lands in the window, and which part
// of the picture goes there. Either may be empty for a copy that misses.
struct CopyRects {
    std::unique_ptr<SDL_Rect> destination;
    std::unique_ptr<SDL_Rect> source;
};
CopyRects placeCopy(int i, int j);

// Intersects rectangle A with rectangle B and scales the intersection by
// (sx, sy), truncating toward zero. Nothing is clamped: rectangles that do
// not overlap give a zero or negative width or height.
std::unique_ptr<SDL_Rect> clipAndScale(int ax, int ay, int aw, int ah, int bx, int by, int bw,
                                       int bh, double sx, double sy);

// Brings a coordinate into [0, size) by whole steps of size.
double foldCoordinate(double value, double size);
