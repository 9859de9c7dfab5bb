// Opening an asset file once, safely: without blocking, whatever is there
// (a named pipe, a device, a file another program holds a lease on), and
// only when it is a regular file of bounded size. The loaders then read
// that same open file, which ends at the size it had when it was opened,
// however the file changes afterwards.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "messages.h"
#include "platform.h"

// Why the file cannot be used (the folder it is looked for in names a
// missing one), or no problem and the file open.
Problem openAssetFile(const char* path, Sint64 maxBytes, PlatformFile& file);

// The whole of the opened file, as far as it goes; why not, or no problem.
Problem readWhole(PlatformFile& file, std::vector<Uint8>& bytes);
