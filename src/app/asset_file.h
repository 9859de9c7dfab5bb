// Opening an asset file once, safely: without blocking, whatever is there
// (a named pipe, a device, a file another program holds a lease on), and
// only when it is a regular file of bounded size. The loaders then read
// that same open file, which ends at the size it had when it was opened,
// however the file changes afterwards.
#pragma once

#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

#include "messages.h"
#include "platform.h"

// From the start of loading both files; the first frame follows at once.
constexpr double LOADING_SECONDS = 1.0;

// Where loading asks whether its time is up: before each read of a file,
// and, decoding the picture, between rows and before each scan.
enum class DecodeStep { read, rows, scan };

// The time the program gives the reading of both files and the decoding
// of the picture: one deadline for all. A read under way when it passes
// cannot be cut short (the system holds it), and ends first.
struct DecodeBudget {
    double seconds = LOADING_SECONDS;  // as the lines say it
    // Whether the time is up at this step; empty: SDL's performance
    // counter, `seconds` from the start. A test gives its own, to say at
    // which step the time is up.
    std::function<bool(DecodeStep)> timeIsUp;
};

// `seconds` from now, on SDL's performance counter.
DecodeBudget deadlineFromNow(double seconds);

// Why the file cannot be used (the folder it is looked for in names a
// missing one), or no problem and the file open.
Problem openAssetFile(const char* path, Sint64 maxBytes, PlatformFile& file);

// The whole of the opened file, as far as it goes, each read asked of the
// budget first; why not, or no problem.
Problem readWhole(PlatformFile& file, std::vector<Uint8>& bytes, const DecodeBudget& budget);
