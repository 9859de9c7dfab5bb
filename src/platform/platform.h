// What differs between the systems the program runs on, behind one header;
// each system has one source file of its own (posix.cpp, windows.cpp).
#pragma once

#include <SDL.h>

#include <string>

// A file opened for reading, and what it is; closed when it goes.
struct PlatformFile {
    PlatformFile() = default;
    ~PlatformFile();
    PlatformFile(const PlatformFile&) = delete;
    PlatformFile& operator=(const PlatformFile&) = delete;

    int fd = -1;
    Sint64 size = 0;  // 64-bit on every system; reads end there
    bool regular = false;
};

// Opens a file for reading without ever waiting for it (a named pipe, a
// device, another program's lease). Returns why it cannot, or an empty
// string and the open file.
std::string openForReading(const char* path, PlatformFile& file);
// Reads up to `length` bytes from `offset`: the count read, 0 at the end,
// or -1 and the system's words for why not (reads that are interrupted or
// that the system asks to try again are tried again).
Sint64 readAt(const PlatformFile& file, void* buffer, Sint64 length, Sint64 offset,
              std::string& problem);
void closeFile(PlatformFile& file);

// The absolute path of an existing folder, without links; empty if none.
std::string existingFolder(const std::string& path);
// How a user of this system starts the program in `folder`: the command
// for a terminal, and the other way there is.
std::string howToStartIn(const std::string& folder, const std::string& programFolder);
// Why SDL found no display it can show a window on.
std::string whyNoDisplay();

// Makes the standard streams safe to write to, whatever the program was
// started with, and lets what it writes to stderr reach a console it was
// started from, where the system does not do that by itself. Called first.
void setUpStandardStreams();
// Writes one line of ours (UTF-8, without its newline) to stderr. Where
// nobody would see stderr (a program started with a double-click), the
// line is kept for showKeptLines instead.
void reportLine(const std::string& line);
// Shows the lines kept so far, if any, where the user sees them, and waits
// until they are dismissed.
void showKeptLines(SDL_Window* window);
// Shows a start-up failure where the user sees it without a console.
void showStartupFailure(const std::string& message);
