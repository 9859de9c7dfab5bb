// One run of the real program as a user meets it: a display of its own, a
// fresh working directory with test assets, real key events, the window's
// pixels read back, and the sound captured. A test talks to the session
// alone; the session puts together the parts in harness/, one concern
// each: the display (an X server, a Wayland compositor, or none), the
// launcher (the program itself, or Wine), the program's process, the audio
// capture and the image comparison.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "harness/audio_capture.h"
#include "harness/display.h"
#include "harness/image.h"
#include "harness/launcher.h"
#include "harness/process.h"
#include "harness/program.h"
#include "messages.h"
#include "temp_folder.h"
#include "test_assets.h"

class XServer;

enum class DisplayKind {
    x11,
    wayland,
    none,  // no display server and no DISPLAY at all
};

const char* nameOf(DisplayKind kind);

std::string defaultProgram();
std::string defaultLauncher();
// The system the program under test was built for: Windows under Wine.
System systemUnderTest();
// A folder as a Windows program names it under Wine, whose drive Z: is the root.
std::string windowsPath(const std::string& folder);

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
    // The X server's screen, in pixels.
    int screenWidth = 1024;
    int screenHeight = 768;
    // Under Wine, how much the desktop enlarges what it shows, as Windows
    // says it (LogPixels): 96 at 100 %, 192 at 200 %.
    int desktopDpi = 96;
    // Under Wine: the program in a Wine desktop of this size, with a
    // taskbar, in which Wine draws the window's frame as Windows does (the
    // X server's screen must hold it). The window is then no X window of
    // its own: windowPlacement() tells where it is.
    std::pair<int, int> wineDesktop = {0, 0};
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
    Window window() const;
    Display* display() const;
    // The window's size now, as the display server has it.
    std::pair<int, int> windowSize() { return display_->windowSize(); }

    // A key press and release, with modifier keys held around it.
    void tap(const char* key, const std::vector<const char*>& modifiers = {})
    {
        display_->tap(key, modifiers);
    }
    void tap(const char* key, int times) { display_->tap(key, times); }
    void hold(const char* key, milliseconds howLong) { display_->hold(key, howLong); }

    // Resizes the window from outside, as a tiling window manager does.
    void resize(int width, int height);
    Image grab() { return display_->grab(); }  // the window's pixels at the size it has now

    // The program's other mapped top-level windows (a message box, say),
    // and their pixels; X11 sessions only.
    std::vector<Window> otherWindows();
    Image grab(Window other);
    // Under Wine: the text of the program's message box, as Windows holds
    // it, one control a line; empty when there is no box.
    std::string messageBoxText() const;
    // Under Wine: where Windows has the program's window, as
    // "window LEFT TOP RIGHT BOTTOM" (frame included), "client WIDTH HEIGHT"
    // and "work LEFT TOP RIGHT BOTTOM" (its monitor's work area) lines;
    // empty while there is no window.
    std::string windowPlacement() const;
    // A key press and release in another window, which gets the keyboard
    // for it; the program's window gets it back after.
    void tapIn(Window other, const char* key);
    // Pointer motion over the window, `motions` times (X11 sessions only).
    void movePointer(int motions);
    // Waits until the window shows the test picture's sprite with its top-left
    // corner at (x, y) on the torus, or plain blue when x is negative.
    // Returns an empty string or the last difference seen.
    std::string waitForSprite(int x, int y, milliseconds deadline = milliseconds(10000));
    // Waits until `compare` finds nothing wrong with the window (it returns
    // an empty string), or the deadline; returns the last difference.
    std::string waitForImage(const std::function<std::string(const Image&)>& compare,
                             milliseconds deadline = milliseconds(10000));

    void closeWindow() { display_->closeWindow(); }  // as a window manager's close button does
    // How soon after the close request the program must have ended.
    milliseconds closingTime() const { return launcher_.closingTime(); }
    void signal(int number) const { program_->signal(number); }
    // Exit status, or -1 (after killing it) if the program is still running
    // at the deadline.
    int waitForExit(milliseconds deadline = milliseconds(10000))
    {
        return program_->waitForExit(deadline);
    }
    std::string errors() const { return program_->errors(); }  // the program's stderr so far
    // The line the program says about one of its files, made from the
    // program's own sentences: a missing file's names the folder the
    // program was started in, as the program names it. A problem given
    // without details makes the line up to them.
    std::string lineAbout(Asset asset, Problem problem) const;
    // That folder, as the program names it (under Wine, as Windows does).
    std::string workingFolder() const;
    // The running program's peak resident memory.
    long peakMemoryKb() const { return program_->peakMemoryKb(); }
    Heard heard() const { return audio_.heard(); }  // best read after the program has ended
    // Waits until the audio device has been given at least this many
    // playings (the audio thread can lag behind on a busy machine).
    void waitForSound(double playings, milliseconds deadline = milliseconds(5000)) const
    {
        audio_.waitForSound(playings, deadline);
    }

private:
    XServer& xServer() const;  // the display, which must be an X server
    // What the Windows program EVENT_LOOP_BOX_TEXT prints with `argument`,
    // run beside the program: its display, its Wine prefix.
    std::string askWindows(const std::string& argument) const;

    // Made in this order, and gone in the other: the program first, the
    // folder last.
    TempFolder folder_;  // ours: assets, stderr, the captured sound
    std::unique_ptr<DisplayServer> display_;
    XServer* xServer_ = nullptr;  // the display, when it is one
    Launcher launcher_;
    AudioCapture audio_;
    std::unique_ptr<Program> program_;
    std::string workingDirectory_;
    int width_;  // the window's size as the test last set it
    int height_;
};
