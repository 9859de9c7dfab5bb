// One run of the real program as a user meets it: a display of its own, a
// fresh working directory with test assets, real key events, the window's
// pixels read back, and the sound captured through SDL's disk audio driver.
//
// The display is an X server (Xvfb, keys through the X test extension) or a
// headless Wayland compositor (sway, keys through wtype, pixels through
// grim). Sway refuses to run as root, so on Wayland the compositor, the
// program and the tools run as the unprivileged user "nobody"; the program
// is then given WAYLAND_DISPLAY alone (no DISPLAY, no SDL_VIDEODRIVER), as
// in a pure Wayland session.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "test_assets.h"

using std::chrono::milliseconds;

void pause(milliseconds howLong);
// How many times `part` occurs in `text` (a message in stderr, say).
int occurrences(const std::string& text, const std::string& part);
// What a shell command writes to its standard output.
std::string outputOf(const std::string& command);

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    const Rgb& at(int x, int y) const
    {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

// What the audio device was given, as playings of the test sound.
struct Heard {
    double playings = 0;  // total signal divided by that of one playing
    int peak = 0;         // most playings heard at the same moment
    int separate = 0;     // stretches of sound with silence between them
    int clipped = 0;      // samples at full scale
};

constexpr int WINDOW_WIDTH = 640;
constexpr int WINDOW_HEIGHT = 480;

// Where the program's stderr goes.
enum class Stderr {
    file,      // a file the session reads back
    closed,    // nowhere: started with it closed (2>&-)
    gonePipe,  // a pipe whose reader has gone
    fullPipe,  // a pipe already full, whose reader never reads
};

enum class DisplayKind {
    x11,
    wayland,
    none,  // no display server and no DISPLAY at all
};

const char* nameOf(DisplayKind kind);

std::string defaultProgram();
std::string defaultLauncher();

struct Options {
    AssetFile picture = AssetFile::good;
    AssetFile sound = AssetFile::good;
    DisplayKind display = DisplayKind::x11;
    // On Wayland: let the compositor tile the window, which resizes it to
    // the whole output (1024 x 768), instead of keeping it floating.
    bool tiled = false;
    // Another program to run, in a working directory of its own (which then
    // gets no test assets); by default the built program in a fresh folder,
    // or the one EVENT_LOOP_E2E_PROGRAM names.
    std::string program = defaultProgram();
    // What starts the program, from EVENT_LOOP_E2E_LAUNCHER: nothing, or
    // "wine" for a Windows build, which then runs in a Wine prefix of its
    // own, copied from the one EVENT_LOOP_WINE_TEMPLATE names.
    std::string launcher = defaultLauncher();
    // What the program is given on its command line (for a launcher such
    // as Wine's "start", say).
    std::vector<std::string> arguments;
    std::string workingDirectory;
    // Changes to the program's environment after the session's own:
    // "NAME=value" sets, a bare "NAME" unsets.
    std::vector<std::string> environment;
    Stderr stderrTo = Stderr::file;
    // The one core the program may run on, or -1 for any.
    int core = -1;
    // Bits per pixel of the X server's screen (30: 10-bit colour).
    int depth = 24;
    // An X server that lets in only clients with its cookie (the harness
    // has it; the program, only through the XAUTHORITY it is given).
    bool authorization = false;
};

class Session {
public:
    explicit Session(const Options& options = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Waits for the mapped top-level window titled "Event Loop" and gives it
    // the keyboard. Returns an empty string or what went wrong.
    std::string waitForWindow();
    // The X11 window and connection (X11 sessions only).
    Window window() const { return window_; }
    Display* display() const { return display_; }
    // The window's size now, as the display server has it.
    std::pair<int, int> windowSize();

    // A key press and release, with modifier keys held around it.
    void tap(const char* key, const std::vector<const char*>& modifiers = {});
    void tap(const char* key, int times);
    void hold(const char* key, milliseconds howLong);

    // Resizes the window from outside, as a tiling window manager does.
    void resize(int width, int height);
    Image grab();  // the window's pixels at the size it has now

    // The program's other mapped top-level windows (a message box, say),
    // and their pixels; X11 sessions only.
    std::vector<Window> otherWindows();
    Image grab(Window other);
    // A key press and release in another window, which gets the keyboard
    // for it; the program's window gets it back after.
    void tapIn(Window other, const char* key);
    // Waits until the window shows the test picture's sprite with its top-left
    // corner at (x, y) on the torus, or plain blue when x is negative.
    // Returns an empty string or the last difference seen.
    std::string waitForSprite(int x, int y, milliseconds deadline = milliseconds(10000));
    // Waits until `compare` finds nothing wrong with the window (it returns
    // an empty string), or the deadline; returns the last difference.
    std::string waitForImage(const std::function<std::string(const Image&)>& compare,
                             milliseconds deadline = milliseconds(10000));

    void closeWindow();  // as a window manager's close button does
    // How soon after the close request the program must have ended.
    milliseconds closingTime() const;
    // The output of a command run as the compositor's user, with its
    // environment (Wayland sessions only).
    std::string compositorCommand(const std::string& command) const;
    void signal(int number) const;
    // Exit status, or -1 (after killing it) if the program is still running
    // at the deadline.
    int waitForExit(milliseconds deadline = milliseconds(10000));
    std::string errors() const;  // the program's stderr so far
    long peakMemoryKb() const;   // the running program's peak resident memory
    Heard heard() const;         // best read after the program has ended
    // Waits until the audio device has been given at least this many
    // playings (the audio thread can lag behind on a busy machine).
    void waitForSound(double playings, milliseconds deadline = milliseconds(5000)) const;

private:
    void startXServer();
    void startCompositor(bool tiled);
    void startProgram(const std::vector<std::string>& environment,
                      const std::vector<std::string>& arguments, Stderr stderrTo);
    void makeWinePrefix();
    bool reapIfEnded();
    // Where the window's content is on the compositor's output, from its
    // tree; width 0 when it has no such window.
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
    };
    Rect waylandWindow() const;

    DisplayKind kind_;
    std::string folder_;  // ours: assets, stderr and the captured sound
    std::string audioFile_;
    std::string programPath_;
    std::string launcher_;
    std::string winePrefix_;  // this session's own, when the launcher is wine
    std::string workingDirectory_;
    int core_ = -1;
    int depth_ = 24;
    bool authorization_ = false;
    pid_t xServer_ = -1;      // or the compositor
    std::string runtimeDir_;  // the compositor's XDG_RUNTIME_DIR
    std::string waylandDisplay_;
    std::string swaySocket_;
    pid_t program_ = -1;
    int stderrReader_ = -1;  // a full pipe's reading end, kept open
    int status_ = -1;        // exit status once the program has been reaped
    bool reaped_ = false;
    std::string displayName_;
    Display* display_ = nullptr;
    Window window_ = 0;
    int width_ = WINDOW_WIDTH;  // the window's size as the test last set it
    int height_ = WINDOW_HEIGHT;
};

// Compares an image of a window of the given size with the 640 x 480 world
// at its top-left, showing the sprite at (x, y), and blue beyond the world.
// Empty when they agree.
std::string compareWithSprite(const Image& image, int x, int y, int width = WINDOW_WIDTH,
                              int height = WINDOW_HEIGHT);
