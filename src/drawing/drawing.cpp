#include "drawing.h"

SDL_Window* window = nullptr;
SDL_Surface* screenSurface = nullptr;
SDL_Surface* spriteSurface = nullptr;
SDL_Surface* windowSurface = nullptr;
int presentFactor = 1;

double spriteX = 0.0;
double spriteY = 0.0;

std::unique_ptr<SDL_Rect> clipAndScale(int ax, int ay, int aw, int ah, int bx, int by, int bw,
                                       int bh, double sx, double sy)
{
    const int left = ax > bx ? ax : bx;
    const int top = ay > by ? ay : by;
    const int right = ax + aw < bx + bw ? ax + aw : bx + bw;
    const int bottom = ay + ah < by + bh ? ay + ah : by + bh;

    // The size is scaled from the integer differences, not from the scaled edges.
    return std::make_unique<SDL_Rect>(SDL_Rect{
        static_cast<int>(left * sx),
        static_cast<int>(top * sy),
        static_cast<int>((right - left) * sx),
        static_cast<int>((bottom - top) * sy),
    });
}

double foldCoordinate(double value, double size)
{
    while (value < 0.0) {
        value += size;
    }
    while (value >= size) {
        value -= size;
    }
    return value;
}

void foldPosition()
{
    spriteX = foldCoordinate(spriteX, WINDOW_WIDTH);
    spriteY = foldCoordinate(spriteY, WINDOW_HEIGHT);
}

CopyRects placeCopy(int i, int j)
{
    const int x = static_cast<int>(spriteX + static_cast<double>(i * WINDOW_WIDTH));
    const int y = static_cast<int>(spriteY + static_cast<double>(j * WINDOW_HEIGHT));
    return {
        // The part of this copy inside the window, in window pixels ...
        clipAndScale(0, 0, WINDOW_WIDTH, WINDOW_HEIGHT, x, y, SPRITE_WIDTH, SPRITE_HEIGHT, 1.0,
                     1.0),
        // ... and the same part seen from the copy's corner, in picture pixels.
        clipAndScale(0, 0, SPRITE_WIDTH, SPRITE_HEIGHT, -x, -y, WINDOW_WIDTH, WINDOW_HEIGHT,
                     PICTURE_SCALE_X, PICTURE_SCALE_Y),
    };
}

void drawFrame()
{
    fillBackground(screenSurface);
    foldPosition();

    // Nine copies one window apart; only those that reach into the window
    // draw anything, so a sprite across an edge shows up cut on both sides.
    for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
            const CopyRects copy = placeCopy(i, j);
            SDL_UpperBlitScaled(spriteSurface, copy.source.get(), screenSurface,
                                copy.destination.get());
        }  // the copy's rectangles are released here
    }

    presentFrame();
}

void fillBackground(SDL_Surface* surface)
{
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 255));
}

bool takeWindowSurface()
{
    windowSurface = SDL_GetWindowSurface(window);
    if (presentFactor == 1) {
        screenSurface = windowSurface;
        return windowSurface != nullptr;
    }
    if (windowSurface == nullptr) {
        return false;
    }
    fillBackground(windowSurface);
    if (screenSurface == nullptr) {
        screenSurface = SDL_CreateRGBSurfaceWithFormat(0, WINDOW_WIDTH, WINDOW_HEIGHT, 0,
                                                       windowSurface->format->format);
    }
    return screenSurface != nullptr;
}

void releaseWindowSurfaces()
{
    if (screenSurface != windowSurface) {
        SDL_FreeSurface(screenSurface);  // the world's own, at a factor above 1
    }
    screenSurface = nullptr;
    windowSurface = nullptr;
    presentFactor = 1;
}

void presentFrame()
{
    if (windowSurface != nullptr && windowSurface != screenSurface) {
        // The same pixel format both sides: SDL stretches nearest-neighbour,
        // so at a whole factor every pixel becomes a square block.
        SDL_Rect enlarged{0, 0, screenSurface->w * presentFactor, screenSurface->h * presentFactor};
        SDL_BlitScaled(screenSurface, nullptr, windowSurface, &enlarged);
    }
    SDL_UpdateWindowSurface(window);
}
