// Opening an asset file once, safely: without blocking, whatever is there
// (a named pipe, a device, a file another program holds a lease on), and
// only when it is a regular file of bounded size. The checks and the
// loader then read that same open file, which ends at the size it had
// when it was opened, however the file changes afterwards.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

struct CloseRw {
    void operator()(SDL_RWops* file) const { SDL_RWclose(file); }
};
using RwFile = std::unique_ptr<SDL_RWops, CloseRw>;

struct OpenedFile {
    RwFile file;          // empty when the file cannot be used
    std::string problem;  // then why not
};

OpenedFile openAssetFile(const char* path, Sint64 maxBytes);

// Makes reads of the opened file see `value` (little-endian) in place of
// the four bytes at `offset`; the file itself is left as it is.
void replaceLe32(SDL_RWops* file, Sint64 offset, Uint32 value);

// "64 MiB", "3.0 GiB".
std::string describeBytes(Sint64 bytes);
