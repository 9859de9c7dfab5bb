#include "launcher.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace {

namespace fs = std::filesystem;

// Fills `prefix` with a copy of the template prefix: its Windows folder
// linked (Wine only reads it), its registry copied (Wine writes it); where
// the filesystem has no hard links at all, everything is copied.
void copyPrefix(const fs::path& templatePrefix, const fs::path& prefix)
{
    const auto whole = fs::copy_options::recursive | fs::copy_options::copy_symlinks |
                       fs::copy_options::overwrite_existing;
    std::error_code linkError;
    fs::copy(templatePrefix, prefix, whole | fs::copy_options::create_hard_links, linkError);
    if (linkError) {
        fs::remove_all(prefix);
        fs::create_directory(prefix);
        fs::copy(templatePrefix, prefix, whole);
    }
    for (const auto& entry : fs::directory_iterator(templatePrefix)) {
        if (entry.path().extension() == ".reg") {
            const fs::path copy = prefix / entry.path().filename();
            fs::remove(copy);
            fs::copy_file(entry.path(), copy);
        }
    }
}

// Sets the desktop's scale, as Windows' display settings do, in the
// prefix's registry before Wine reads it: LogPixels among the values of
// HKCU\Control Panel\Desktop, after the key's own lines.
void setDesktopDpi(const std::string& prefix, int dpi)
{
    const std::string path = prefix + "/user.reg";
    std::istringstream in(readText(path));
    std::stringstream text;
    std::string line;
    bool inKey = false;
    bool done = false;
    char value[64];
    std::snprintf(value, sizeof value, "\"LogPixels\"=dword:%08x", dpi);
    while (std::getline(in, line)) {
        if (inKey && line.rfind('#', 0) != 0) {
            text << value << "\n";
            inKey = false;
            done = true;
        }
        text << line << "\n";
        inKey = inKey || (!done && line.rfind("[Control Panel\\\\Desktop] ", 0) == 0);
    }
    if (!done) {
        throw std::runtime_error(path + " has no Control Panel\\Desktop key");
    }
    std::ofstream(path) << text.str();
}

// Every program of the prefix runs in a desktop of Wine's own, in one X
// window: named "shell", which gives it a taskbar.
void setVirtualDesktop(const std::string& prefix, std::pair<int, int> size)
{
    std::ofstream(prefix + "/user.reg", std::ios::app)
        << "\n[Software\\\\Wine\\\\Explorer] 0\n\"Desktop\"=\"shell\"\n"
        << "\n[Software\\\\Wine\\\\Explorer\\\\Desktops] 0\n\"shell\"=\"" << size.first << "x"
        << size.second << "\"\n";
}

}  // namespace

Launcher::Launcher(std::string name, int desktopDpi, std::pair<int, int> virtualDesktop)
    : name_(std::move(name))
{
    if (name_ != "wine") {
        return;
    }
    const char* templatePrefix = std::getenv("EVENT_LOOP_WINE_TEMPLATE");
    if (templatePrefix == nullptr || !fs::is_directory(templatePrefix)) {
        throw std::runtime_error("EVENT_LOOP_WINE_TEMPLATE names no Wine prefix");
    }
    // Links need one filesystem: the copy is made beside the template,
    // wherever the test's own folder is.
    const std::string copies = std::string(templatePrefix) + "-copies";
    fs::create_directories(copies);
    prefixFolder_.emplace(copies);
    winePrefix_ = prefixFolder_->path();
    copyPrefix(templatePrefix, winePrefix_);
    if (desktopDpi != 96) {
        setDesktopDpi(winePrefix_, desktopDpi);
    }
    if (virtualDesktop.first > 0) {
        setVirtualDesktop(winePrefix_, virtualDesktop);
    }
}

Launcher::~Launcher()
{
    if (!winePrefix_.empty()) {
        run("WINEPREFIX='" + winePrefix_ + "' wineserver -k >/dev/null 2>&1; WINEPREFIX='" +
            winePrefix_ + "' wineserver -w >/dev/null 2>&1");
    }  // then the prefix's folder goes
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
