#include "compositor.h"

// GoogleTest's failures are reported from here.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <utility>

namespace {

// Sway refuses root: run by root, it runs as the unprivileged user
// "nobody", and so does everything that talks to it; run by anyone else,
// as that user. The user's id, and the command words that run a program
// as that user, dying with the test.
constexpr uid_t NOBODY = 65534;

uid_t compositorUser()
{
    return geteuid() == 0 ? NOBODY : geteuid();
}

std::vector<std::string> asCompositorUser()
{
    if (geteuid() == 0) {
        return {"setpriv",        "--reuid=65534", "--regid=65534",
                "--clear-groups", "--pdeathsig",   "KILL"};
    }
    return {"setpriv", "--pdeathsig", "KILL"};
}

constexpr int OUTPUT_WIDTH = 1024;
constexpr int OUTPUT_HEIGHT = 768;

// The number after "key": at or after `from` in JSON text, or -1.
int jsonNumber(const std::string& text, size_t from, const std::string& key)
{
    const size_t at = text.find("\"" + key + "\":", from);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size() + 3);
}

}  // namespace

Compositor::Compositor(const std::string& folder, bool tiled)
    : folder_(folder), runtimeDir_(folder + "/run"), home_(folder + "/home"), tiled_(tiled)
{
    // Sway wants a private runtime folder of its user's own.
    chmod(folder_.c_str(), 0755);
    for (const std::string& dir : {runtimeDir_, home_}) {
        if (mkdir(dir.c_str(), 0700) != 0 ||
            chown(dir.c_str(), compositorUser(), compositorUser()) != 0) {
            throw std::runtime_error("cannot make " + dir + " for the compositor");
        }
    }
    // The one start-up of sway that scripts/fps.sh shares, from a copy the
    // compositor's user can read wherever the checkout is.
    const std::string script = folder_ + "/headless-sway.sh";
    std::filesystem::copy_file(SOURCE_DIR "/scripts/lib/headless-sway.sh", script);
    chmod(script.c_str(), 0755);
    Command sway;
    sway.words = asCompositorUser();
    sway.words.insert(sway.words.end(),
                      {"sh", script, runtimeDir_, home_,
                       std::to_string(OUTPUT_WIDTH) + "x" + std::to_string(OUTPUT_HEIGHT),
                       tiled ? "tiled" : "floating"});
    sway.environment = environmentWith({});
    const std::string log = folder_ + "/sway.log";
    sway.out = Output::toFile(log);
    sway.errors = Output::toDescriptor(STDOUT_FILENO);  // after stdout, into the log
    pid_ = spawn(std::move(sway));

    // Ready once both its sockets are there and it answers on its own.
    const auto deadline = Clock::now() + milliseconds(10000);
    while (Clock::now() < deadline) {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(runtimeDir_, ignored)) {
            const std::string name = entry.path().filename();
            if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos) {
                waylandDisplay_ = name;
            } else if (name.rfind("sway-ipc.", 0) == 0) {
                swaySocket_ = entry.path();
            }
        }
        if (!waylandDisplay_.empty() && !swaySocket_.empty() &&
            command("swaymsg -t get_outputs").find("HEADLESS") != std::string::npos) {
            return;
        }
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        pause(milliseconds(50));
    }
    const std::string why =
        "the Wayland compositor (sway) did not start; its log:\n" + readText(log);
    if (pid_ > 0) {
        endChild(pid_, "the Wayland compositor (sway)");
    }
    throw std::runtime_error(why);
}

Compositor::~Compositor()
{
    if (pid_ > 0) {
        endChild(pid_, "the Wayland compositor (sway)");
    }
}

std::vector<std::string> Compositor::environment() const
{
    std::vector<std::string> variables = {"DISPLAY", "WAYLAND_DISPLAY=" + waylandDisplay_,
                                          "XDG_RUNTIME_DIR=" + runtimeDir_, "HOME=" + home_};
    // SDL's Wayland path loads GL and decoration libraries that leak and
    // are unloaded at exit, so that LeakSanitizer cannot even name them.
    // Leaks are looked for on X11.
    if (const char* asan = std::getenv("ASAN_OPTIONS")) {
        variables.push_back("ASAN_OPTIONS=" + std::string(asan) + ":detect_leaks=0");
    }
    return variables;
}

std::vector<std::string> Compositor::runAs() const
{
    return asCompositorUser();
}

std::string Compositor::reachable(const std::string& program) const
{
    // The compositor's user may not reach the build folder (a checkout
    // under a private home, say): it runs a copy in our folder.
    std::string copy = folder_ + "/" + std::filesystem::path(program).filename().string();
    std::filesystem::copy_file(program, copy);
    return copy;
}

std::pair<int, int> Compositor::sizeAtStart() const
{
    if (tiled_) {
        return {OUTPUT_WIDTH, OUTPUT_HEIGHT};
    }
    return {WINDOW_WIDTH, WINDOW_HEIGHT};
}

std::string Compositor::command(const std::string& command) const
{
    std::string asUser;
    for (const std::string& word : asCompositorUser()) {
        asUser += word + " ";
    }
    return outputOf(asUser + "env HOME='" + home_ + "' XDG_RUNTIME_DIR='" + runtimeDir_ +
                    "' WAYLAND_DISPLAY='" + waylandDisplay_ + "' SWAYSOCK='" + swaySocket_ + "' " +
                    command + " 2>/dev/null");
}

Compositor::Rect Compositor::window() const
{
    const std::string tree = command("swaymsg -r -t get_tree");
    static const std::regex title(R"("name":\s*"Event Loop")");
    std::smatch match;
    Rect rect;
    if (!std::regex_search(tree, match, title)) {
        return rect;
    }
    // A node's own "rect" and "window_rect" (its content, relative to the
    // rect) come before its "name".
    const auto nameAt = static_cast<size_t>(match.position(0));
    const size_t outer = tree.rfind("\"rect\":", nameAt);
    const size_t inner = tree.rfind("\"window_rect\":", nameAt);
    if (outer == std::string::npos || inner == std::string::npos) {
        return rect;
    }
    rect.x = jsonNumber(tree, outer, "x") + jsonNumber(tree, inner, "x");
    rect.y = jsonNumber(tree, outer, "y") + jsonNumber(tree, inner, "y");
    rect.width = jsonNumber(tree, inner, "width");
    rect.height = jsonNumber(tree, inner, "height");
    return rect;
}

std::pair<int, int> Compositor::windowSize()
{
    const Rect rect = window();
    return {rect.width, rect.height};
}

Image Compositor::grab()
{
    const Rect rect = window();
    return cropPpm(command("grim -t ppm -"), rect.x, rect.y, rect.width, rect.height);
}

// wtype's virtual keyboard only reaches the window a moment after it has
// connected: keys sent at once are lost, so each call starts with a pause.
void Compositor::tap(const char* key, int times)
{
    std::string keys = "wtype -s 300";
    for (int n = 0; n < times; ++n) {
        keys += std::string(" -k ") + key;
    }
    command(keys);
}

void Compositor::tap(const char* key, const std::vector<const char*>& modifiers)
{
    if (!modifiers.empty()) {
        ADD_FAILURE() << "modifiers are sent on X11 only";
    }
    tap(key, 1);
}

void Compositor::hold(const char* key, milliseconds howLong)
{
    command("wtype -s 300 -P " + std::string(key) + " -s " + std::to_string(howLong.count()) +
            " -p " + key);
}

void Compositor::resize(int width, int height)
{
    command("swaymsg '[title=\"Event Loop\"] resize set " + std::to_string(width) + " " +
            std::to_string(height) + "'");
}

void Compositor::closeWindow()
{
    command("swaymsg '[title=\"Event Loop\"] kill'");
}
