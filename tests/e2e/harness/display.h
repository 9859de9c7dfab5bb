// The display the program shows its window on, one kind per class: an X
// server (x_server.h), a Wayland compositor (compositor.h), or none. The
// session talks to whichever it started through this.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "image.h"
#include "process.h"

class DisplayServer {
public:
    virtual ~DisplayServer() = default;

    // What the program's environment gets: this display, and no other.
    virtual std::vector<std::string> environment() const = 0;
    // The words before the program's command (to run it as another user).
    virtual std::vector<std::string> runAs() const { return {}; }
    // The program where that user can run it from.
    virtual std::string reachable(const std::string& program) const { return program; }
    // A folder the program can write to.
    virtual std::string writableFolder() const = 0;
    // The window's size once it is up.
    virtual std::pair<int, int> sizeAtStart() const { return {WINDOW_WIDTH, WINDOW_HEIGHT}; }

    // Looks once for the program's window titled "Event Loop", and gives it
    // the keyboard when it is there.
    virtual bool findWindow() = 0;
    // The window's size now, as the display server has it.
    virtual std::pair<int, int> windowSize() = 0;
    virtual Image grab() = 0;  // the window's pixels at the size it has now

    // A key press and release, `times` times, or once with modifier keys
    // held around it.
    virtual void tap(const char* key, int times) = 0;
    virtual void tap(const char* key, const std::vector<const char*>& modifiers) = 0;
    virtual void hold(const char* key, milliseconds howLong) = 0;
    // Resizes the window from outside, as a tiling window manager does.
    virtual void resize(int width, int height) = 0;
    virtual void closeWindow() = 0;  // as a window manager's close button does
};

// No display server, and neither DISPLAY nor WAYLAND_DISPLAY: there is no
// window to find, and nothing reaches one.
class NoDisplay : public DisplayServer {
public:
    explicit NoDisplay(std::string folder) : folder_(std::move(folder)) {}

    std::vector<std::string> environment() const override { return {"DISPLAY", "WAYLAND_DISPLAY"}; }
    std::string writableFolder() const override { return folder_; }
    bool findWindow() override { return false; }
    std::pair<int, int> windowSize() override { return {0, 0}; }
    Image grab() override { return {}; }
    void tap(const char* /*key*/, int /*times*/) override {}
    void tap(const char* /*key*/, const std::vector<const char*>& /*modifiers*/) override {}
    void hold(const char* /*key*/, milliseconds /*howLong*/) override {}
    void resize(int /*width*/, int /*height*/) override {}
    void closeWindow() override {}

private:
    std::string folder_;
};
