// What differs between the systems the program runs on, behind one header:
// each system has one source file of its own (posix.cpp, windows.cpp), and
// how the frame loop is driven has one for the desktop and one for the web
// (frames_desktop.cpp, frames_web.cpp). It finds facts and shows what the
// application says; the sentences themselves are the application's.
#pragma once

#include <SDL.h>

#include <string>

// Which system this is, as far as what a user does on it goes (how a
// program is started, where its files come from).
enum class System { posix, windows };
System thisSystem();

// What stands at a path that is not a file that can be read.
enum class NotOpened {
    no,       // it was opened
    missing,  // nothing of that name
    folder,   // a folder
    special,  // a named pipe, a device or a socket, which cannot be opened
    leased,   // another program holds it
    refused,  // the system would not or could not open it
};

// A file opened for reading, and what it is; closed when it goes.
struct PlatformFile {
    PlatformFile() = default;
    ~PlatformFile();
    PlatformFile(const PlatformFile&) = delete;
    PlatformFile& operator=(const PlatformFile&) = delete;

    int fd = -1;
    Sint64 size = 0;  // 64-bit on every system; reads end there
    bool regular = false;
    bool folder = false;
    NotOpened notOpened = NotOpened::no;  // after a failed open: what is there
};

// Opens a file for reading without ever waiting for it (a named pipe, a
// device, another program's lease). Returns the system's words for why it
// cannot (file.notOpened says what it found), or an empty string and the
// open file.
std::string openForReading(const char* path, PlatformFile& file);
// Reads up to `length` bytes from `offset`: the count read, 0 at the end,
// or -1 and the system's words for why not (reads that are interrupted or
// that the system asks to try again are tried again).
Sint64 readAt(const PlatformFile& file, void* buffer, Sint64 length, Sint64 offset,
              std::string& problem);
void closeFile(PlatformFile& file);

// The absolute path of an existing folder, without links; empty if none.
std::string existingFolder(const std::string& path);
// What the program was given to reach a display with, where SDL found
// none (POSIX: DISPLAY, WAYLAND_DISPLAY and XAUTHORITY, any of which may be
// null), and whether an X server answers at that DISPLAY all the same.
struct DisplayFacts {
    const char* x11Display = nullptr;
    const char* waylandDisplay = nullptr;
    bool xServerAnswers = false;
    const char* xAuthority = nullptr;
};
DisplayFacts displayFacts();

// How much the desktop enlarges what programs show (1.5 at 150 %), where
// the program must enlarge its window itself (Windows, where it declares
// itself aware of the scale); 1 elsewhere.
double desktopScale();

// What a window's frame and title bar add around its content, in pixels,
// where the system counts them in what fits on the screen (Windows, which
// draws them at the desktop's scale, `scale` as desktopScale()
// gives it); nothing elsewhere.
struct WindowFrame {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
WindowFrame windowFrame(double scale);

// Makes the standard streams safe to write to, whatever the program was
// started with, and lets what it writes to stderr reach a console it was
// started from, where the system does not do that by itself. Called first.
void setUpStandardStreams();
// Whether anybody reads stderr: not so for a program started with a
// double-click on Windows, which then shows what it has to say in a box.
bool linesAreSeen();
// Writes one line (UTF-8, without its newline) to stderr, where it is seen.
void reportLine(const std::string& line);
// Shows a warning where a user who reads no stderr sees it, over the
// window, and waits until it is dismissed; nothing where stderr is read.
void showWarning(SDL_Window* window, const std::string& text);
// Shows a start-up failure where the user sees it without a console.
void showStartupFailure(const std::string& message);

// Runs `pass` until it returns false, then `finish`. A desktop program runs
// its passes back to back. A page must hand the browser control between
// frames, so there the passes run from the browser's animation frames, this
// returns at once, and `finish` runs later.
void runPasses(bool (*pass)(), void (*finish)());
