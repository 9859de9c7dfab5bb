#include "app/app.h"
#include "drawing/drawing.h"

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
    SDL_FillRect(screenSurface, nullptr, SDL_MapRGB(screenSurface->format, 0, 0, 255));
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

    SDL_UpdateWindowSurface(window);
}
