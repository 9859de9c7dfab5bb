/*
 * Blocks the caller until a pass returns false.
 */
#include "platform.h"

void runPasses(bool (*pass)(), void (*finish)())
{
    while (pass()) {
    }
    // Runs even when the first pass ends the loop.
    finish();
}
