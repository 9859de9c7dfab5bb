// Opening an asset file once, safely: without blocking, whatever is there
// (a named pipe, a device, a file another program holds a lease on), and
// only when it is a regular file of bounded size. The loaders then read
// that same open file, which ends at the size it had when it was opened,
// however the file changes afterwards.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "platform.h"

// Why the file cannot be used, or an empty string and the file open.
std::string openAssetFile(const char* path, Sint64 maxBytes, PlatformFile& file);

// The whole of the opened file, as far as it goes; why not, or an empty string.
std::string readWhole(PlatformFile& file, std::vector<Uint8>& bytes);

// "64 MiB", "3.0 GiB".
std::string describeBytes(Sint64 bytes);
// "1 s", "0.5 s", "59.9 s".
std::string describeSeconds(double seconds);
