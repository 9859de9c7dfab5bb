#include "drawing/drawing.h"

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
