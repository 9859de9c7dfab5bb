/*
 * Prepares what has to surround the program's command: nothing by default, a wrapper program, or
 * Wine with a prefix private to the test. The constructor builds that prefix, words() and
 * environment() then point the program at it, and the destructor shuts its server down. An empty
 * winePrefix_ marks the cases without Wine.
 */
#include "launcher.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <utility>

Launcher::Launcher(std::string name, const std::string& folder) : name_(std::move(name))
{
    if (name_ != "wine") {
        return;
    }
    // The template's Windows folder linked (Wine only reads it), its registry copied.
    const char* templatePrefix = std::getenv("EVENT_LOOP_WINE_TEMPLATE");
    if (templatePrefix == nullptr || !std::filesystem::is_directory(templatePrefix)) {
        throw std::runtime_error("EVENT_LOOP_WINE_TEMPLATE names no Wine prefix");
    }
    winePrefix_ = folder + "/wine";
    // Hard links avoid copying the data but need the template on the same filesystem as the
    // folder.
    std::filesystem::copy(templatePrefix, winePrefix_,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::create_hard_links |
                              std::filesystem::copy_options::copy_symlinks);
    for (const auto& entry : std::filesystem::directory_iterator(templatePrefix)) {
        if (entry.path().extension() == ".reg") {
            const std::string copy = winePrefix_ + "/" + entry.path().filename().string();
            // A linked registry file shares its content with the template, so writing to it could
            // change both. Removing it drops only this prefix's link, and copy_file would refuse
            // an existing target.
            std::filesystem::remove(copy);
            std::filesystem::copy_file(entry.path(), copy);
        }
    }
}

Launcher::~Launcher()
{
    if (!winePrefix_.empty()) {
        // The first call tells the server to end, the second returns only once it has.
        std::system(("WINEPREFIX='" + winePrefix_ +
                     "' wineserver -k >/dev/null 2>&1; WINEPREFIX='" + winePrefix_ +
                     "' wineserver -w >/dev/null 2>&1")
                        .c_str());
    }
}

std::vector<std::string> Launcher::words() const
{
    if (name_ == "wine") {
        return {SOURCE_DIR "/scripts/cross/wine-run.sh"};  // Wine as the project runs it, quietly
    }
    if (!name_.empty()) {
        return {name_};
    }
    return {};
}

std::vector<std::string> Launcher::environment() const
{
    if (winePrefix_.empty()) {
        return {};
    }
    return {"WINEPREFIX=" + winePrefix_};
}

milliseconds Launcher::closingTime() const
{
    // Under Wine the exit status comes about 2 s after the close request
    // (natively, within milliseconds).
    return milliseconds(name_ == "wine" ? 5000 : 2000);
}
