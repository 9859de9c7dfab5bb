// How the frame loop is driven. A desktop program runs its passes back to
// back; a page must hand the browser control between frames, so there the
// passes run from the browser's animation frames. One source file each
// (frames_desktop.cpp, frames_web.cpp).
#pragma once

// Runs `pass` until it returns false, then `finish`. Where the browser
// drives the loop this returns at once, and `finish` runs later.
void runPasses(bool (*pass)(), void (*finish)());
