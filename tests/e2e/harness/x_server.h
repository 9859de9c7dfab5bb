// An X server of the test's own (Xvfb, at a free display number), keys
// through its test extension (XTest), pixels read back from the window.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include "display.h"

class XServer : public DisplayServer {
public:
    // A screen of 1024 x 768 at `depth` bits per pixel (30: 10-bit colour).
    // With `authorization` it lets in only clients with its cookie: the
    // harness has it, the program only through the XAUTHORITY it is given.
    XServer(std::string folder, int depth, bool authorization, int screenWidth = 1024,
            int screenHeight = 768);
    ~XServer() override;
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    std::vector<std::string> environment() const override;
    std::string writableFolder() const override { return folder_; }
    bool findWindow() override;
    std::pair<int, int> windowSize() override;
    Image grab() override { return grab(window_); }
    void tap(const char* key, int times) override;
    void tap(const char* key, const std::vector<const char*>& modifiers) override;
    void hold(const char* key, milliseconds howLong) override;
    void resize(int width, int height) override;
    void closeWindow() override;

    // The program's window and our connection.
    Window window() const { return window_; }
    Display* display() const { return display_; }
    // The program's other mapped top-level windows (a message box, say),
    // and their pixels.
    std::vector<Window> otherWindows();
    Image grab(Window other);
    // A key press and release in another window, which gets the keyboard
    // for it; the program's window gets it back after.
    void tapIn(Window other, const char* key);
    // Moves the pointer to and fro over the window `motions` times, as fast
    // as the server takes it; returns once the server has made them all.
    void movePointer(int motions);

private:
    std::string folder_;
    pid_t pid_ = -1;
    std::string name_;  // ":N"
    Display* display_ = nullptr;
    Window window_ = 0;
};
