/*
 * Storage for the window, surfaces, sound and sprite position, null or zero at start.
 */
#include "app/app.h"

SDL_Window* window = nullptr;
SDL_Surface* screenSurface = nullptr;
SDL_Surface* spriteSurface = nullptr;
Mix_Chunk* keySound = nullptr;

double spriteX = 0.0;
double spriteY = 0.0;
