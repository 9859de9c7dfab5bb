// What starts the program: nothing (the built program itself), or Wine for
// a Windows build, in a Wine prefix of the test's own.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "process.h"
#include "temp_folder.h"

class Launcher {
public:
    // `name` is "" or "wine" (as EVENT_LOOP_E2E_LAUNCHER says), or another
    // program to run the program with. Wine's prefix is a copy of the one
    // EVENT_LOOP_WINE_TEMPLATE names, made beside it, with the desktop's
    // scale set to `desktopDpi` (Windows' LogPixels), and, with a
    // `virtualDesktop` of that width and height, the program in a Wine
    // desktop of that size, with a taskbar, whose frames Wine draws itself.
    explicit Launcher(std::string name, int desktopDpi = 96,
                      std::pair<int, int> virtualDesktop = {});
    // Waits for Wine's server for the prefix, which outlives the program a
    // moment, then removes the prefix.
    ~Launcher();
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    // The words that start the program, before the program's own.
    std::vector<std::string> words() const;
    // What the program's environment gets.
    std::vector<std::string> environment() const;
    // How soon after the close request the program must have ended.
    milliseconds closingTime() const;

private:
    std::string name_;
    std::optional<TempFolder> prefixFolder_;  // the test's own prefix, under Wine
    std::string winePrefix_;
};
