// A headless Wayland compositor of the test's own (sway), keys through
// wtype, pixels through grim. Sway refuses to run as root, so when root
// runs the tests, the compositor, the program and the tools run as the
// unprivileged user "nobody" (anyone else runs them as themselves); the
// program is given WAYLAND_DISPLAY alone (no DISPLAY, no SDL_VIDEODRIVER),
// as in a pure Wayland session.
#pragma once

#include <sys/types.h>

#include "display.h"

class Compositor : public DisplayServer {
public:
    // `tiled` lets the compositor tile the window, which resizes it to the
    // whole output (1024 x 768), instead of keeping it floating.
    Compositor(const std::string& folder, bool tiled);
    ~Compositor() override;
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    std::vector<std::string> environment() const override;
    std::vector<std::string> runAs() const override;
    std::string reachable(const std::string& program) const override;
    std::string writableFolder() const override { return runtimeDir_; }
    std::pair<int, int> sizeAtStart() const override;
    bool findWindow() override { return window().width > 0; }
    std::pair<int, int> windowSize() override;
    Image grab() override;
    void tap(const char* key, int times) override;
    void tap(const char* key, const std::vector<const char*>& modifiers) override;
    void hold(const char* key, milliseconds howLong) override;
    void resize(int width, int height) override;
    void closeWindow() override;

    // The output of a command run as the compositor's user, with its environment.
    std::string command(const std::string& command) const;

private:
    // Where the window's content is on the compositor's output, from its
    // tree; width 0 when it has no such window.
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
    };
    Rect window() const;

    std::string folder_;
    std::string runtimeDir_;  // its XDG_RUNTIME_DIR
    std::string home_;
    bool tiled_;
    pid_t pid_ = -1;
    std::string waylandDisplay_;
    std::string swaySocket_;
};
