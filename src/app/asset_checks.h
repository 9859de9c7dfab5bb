// A look at each asset file before it is loaded, so that no file, whatever
// it holds, can block the program or make it take more memory than it can
// spare. Each check returns why the file cannot be used, or an empty string.
#pragma once

#include <SDL.h>

#include <string>

// A picture is refused when decoding it, by its header's count, would take
// more than this: the decoded pixels (3 bytes each, 4 for CMYK) plus the
// coefficients (2 bytes per sample) that a progressive JPEG keeps for the
// whole picture. A 6000 x 4000 photo needs at most 206 MiB.
constexpr Sint64 MAX_PICTURE_DECODE_BYTES = Sint64{224} << 20;
// Past its frame header the decoder reads the whole file, and goes over the
// whole picture once for each scan of a progressive JPEG (ordinary ones
// have about ten).
constexpr Sint64 MAX_PICTURE_FILE_BYTES = Sint64{64} << 20;
constexpr int MAX_PICTURE_SCANS = 32;

// A sound is read whole and then converted to the audio device's format.
constexpr Sint64 MAX_SOUND_FILE_BYTES = Sint64{16} << 20;
constexpr double MAX_SOUND_SECONDS = 60.0;

// The file named by path: it must be a regular file (looked at with stat,
// never opened otherwise), small enough, and readable.
std::string checkPictureFile(const char* path);
std::string checkSoundFile(const char* path);

// The same checks on the content of an opened file of the given size.
std::string checkJpeg(SDL_RWops* file);
std::string checkWav(SDL_RWops* file, Sint64 size);
