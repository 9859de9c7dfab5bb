// A look at the sound's header before it is decoded, so that no WAV makes
// the loader reserve more than the file holds or convert a long recording.
#pragma once

#include <SDL.h>

#include <string>

// The mixer reads the whole file, then converts it to the device's format.
constexpr Sint64 MAX_SOUND_FILE_BYTES = Sint64{16} << 20;
constexpr double MAX_SOUND_SECONDS = 60.0;

// Why the sound must not be loaded, or an empty string. A data chunk that
// claims more than the file holds (as streaming writers leave it) is made
// to claim what is there, in what the loader reads of the opened file.
std::string checkSound(SDL_RWops* file);
