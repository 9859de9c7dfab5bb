// What differs between the systems the program runs on, behind one header:
// each system has one source file of its own (posix.cpp, windows.cpp), and
// how the frame loop is driven has one for the desktop and one for the web
// (frames_desktop.cpp, frames_web.cpp).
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
    bool missing = false;  // after a failed open: nothing of that name is there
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
// POSIX's words for that, from the DISPLAY and WAYLAND_DISPLAY the program
// was given (either may be null), and whether an X server answers at that
// DISPLAY all the same (then it refused the program; XAUTHORITY names the
// file of cookies the program offered it).
std::string describeMissingDisplay(const char* x11Display, const char* waylandDisplay,
                                   bool xServerAnswers = false, const char* xAuthority = nullptr);

// How much the desktop enlarges what programs show (1.5 at 150 %), where
// the program must enlarge its window itself (Windows, where it declares
// itself aware of the scale); 1 elsewhere.
double desktopScale();

// What a window's frame and title bar add around its content, in pixels,
// where the system counts them in what fits on the screen (Windows, which
// draws them at the desktop's scale); nothing elsewhere.
struct WindowFrame {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
WindowFrame windowFrame();

// Makes the standard streams safe to write to, whatever the program was
// started with, and lets what it writes to stderr reach a console it was
// started from, where the system does not do that by itself. Called first.
void setUpStandardStreams();
// Writes one line of ours (UTF-8, without its newline) to stderr. Where
// nobody would see stderr (a program started with a double-click), the
// line is kept for showKeptLines instead.
void reportLine(const std::string& line);
// The same for a line that only someone who reads stderr can use (no
// audio device: there is nothing to do about it); where nobody would see
// it, it is dropped.
void reportNote(const std::string& line);
// A line about one of the two files that could not be used: where nobody
// would see stderr, what is kept for showKeptLines is the file, what
// follows for the program, why, and whether it is missing at all, for the
// message box to say in words of its own.
struct AssetTrouble {
    std::string file;         // "fenwix.jpg"
    std::string what;         // "picture"
    std::string consequence;  // "the window stays blue"
    std::string reason;       // the checks' words, or the system's
    bool missing = false;
};
void reportAssetLine(const std::string& line, const AssetTrouble& trouble);
// The line that says where the program's own files are (it was started in
// another folder): kept, where nobody would see stderr, as that folder.
void reportFilesAreIn(const std::string& line, const std::string& folder);
// Shows the lines kept so far, if any, where the user sees them, and waits
// until they are dismissed.
void showKeptLines(SDL_Window* window);
// Shows a start-up failure where the user sees it without a console.
void showStartupFailure(const std::string& message);

// Runs `pass` until it returns false, then `finish`. A desktop program runs
// its passes back to back. A page must hand the browser control between
// frames, so there the passes run from the browser's animation frames, this
// returns at once, and `finish` runs later.
void runPasses(bool (*pass)(), void (*finish)());
