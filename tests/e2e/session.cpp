// GoogleTest before X11: X11's macros would clash with its names.
#include <gtest/gtest.h>

#include "session.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Windows come and go while tests look at them; X errors are expected.
int ignoreXErrors(Display* /*display*/, XErrorEvent* /*error*/)
{
    return 0;
}

// In a child that is about to exec: die with the test, not outlive it.
void tieToParent()
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string describe(const Rgb& c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
           ")";
}

// The unprivileged user ("nobody") that runs sway, and everything that
// talks to it: the command words that run a program as that user, dying
// with the test.
constexpr uid_t COMPOSITOR_USER = 65534;
constexpr const char* AS_COMPOSITOR_USER[] = {"setpriv",        "--reuid=65534", "--regid=65534",
                                              "--clear-groups", "--pdeathsig",   "KILL"};

// The words of a command as execvp takes them, made before a fork so that
// the child only execs; they point into `words`, which must outlive them.
std::vector<char*> argvOf(std::vector<std::string>& words)
{
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    return argv;
}

// The mapped top-level windows titled "Event Loop", with their attributes.
std::vector<std::pair<Window, XWindowAttributes>> programWindows(Display* display)
{
    std::vector<std::pair<Window, XWindowAttributes>> found;
    Window root;
    Window parent;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &name) && name != nullptr &&
            std::string(name) == "Event Loop" &&
            XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable) {
            found.emplace_back(children[i], attributes);
        }
        XFree(name);
    }
    XFree(children);
    return found;
}
constexpr int OUTPUT_WIDTH = 1024;
constexpr int OUTPUT_HEIGHT = 768;

// The number after "key": at or after `from` in JSON text, or -1.
int jsonNumber(const std::string& text, size_t from, const std::string& key)
{
    const size_t at = text.find("\"" + key + "\":", from);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size() + 3);
}

// An image of the part of a binary PPM (grim's "-t ppm") at the rectangle.
Image cropPpm(const std::string& ppm, int x, int y, int width, int height)
{
    Image image;
    std::istringstream header(ppm);
    std::string magic;
    int fullWidth = 0;
    int fullHeight = 0;
    int maximum = 0;
    header >> magic >> fullWidth >> fullHeight >> maximum;
    const auto start = static_cast<size_t>(header.tellg()) + 1;
    if (magic != "P6" || maximum != 255 || x < 0 || y < 0 || x + width > fullWidth ||
        y + height > fullHeight ||
        ppm.size() < start + static_cast<size_t>(fullWidth) * static_cast<size_t>(fullHeight) * 3) {
        return image;
    }
    image.width = width;
    image.height = height;
    for (int row = y; row < y + height; ++row) {
        for (int column = x; column < x + width; ++column) {
            const size_t at = start + (static_cast<size_t>(row) * static_cast<size_t>(fullWidth) +
                                       static_cast<size_t>(column)) *
                                          3;
            image.pixels.push_back({static_cast<unsigned char>(ppm[at]),
                                    static_cast<unsigned char>(ppm[at + 1]),
                                    static_cast<unsigned char>(ppm[at + 2])});
        }
    }
    return image;
}

int exitStatusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus)) {
        return WEXITSTATUS(waitStatus);
    }
    return 128 + WTERMSIG(waitStatus);
}

}  // namespace

void pause(milliseconds howLong)
{
    std::this_thread::sleep_for(howLong);
}

std::string outputOf(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[65536];
        for (size_t n = 0; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            output.append(buffer, n);
        }
        pclose(pipe);
    }
    return output;
}

int occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

std::string defaultProgram()
{
    const char* program = std::getenv("EVENT_LOOP_E2E_PROGRAM");
    return program != nullptr && program[0] != '\0' ? program : EVENT_LOOP_PROGRAM;
}

std::string defaultLauncher()
{
    const char* launcher = std::getenv("EVENT_LOOP_E2E_LAUNCHER");
    return launcher != nullptr ? launcher : "";
}

const char* nameOf(DisplayKind kind)
{
    switch (kind) {
    case DisplayKind::x11:
        return "x11";
    case DisplayKind::wayland:
        return "wayland";
    case DisplayKind::none:
        return "none";
    }
    return "?";
}

Session::Session(const Options& options) : kind_(options.display)
{
    char folder[] = "/tmp/event-loop-e2e-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        throw std::runtime_error("cannot make a working directory");
    }
    folder_ = folder;
    programPath_ = options.program;
    launcher_ = options.launcher;
    if (launcher_ == "wine") {
        makeWinePrefix();
    }
    workingDirectory_ = options.workingDirectory;
    core_ = options.core;
    depth_ = options.depth;
    authorization_ = options.authorization;
    if (workingDirectory_.empty()) {
        workingDirectory_ = folder_;
        writeAssets(folder_, options.picture, options.sound);
    }
    audioFile_ = folder_ + "/audio.raw";
    if (kind_ == DisplayKind::x11) {
        startXServer();
    } else if (kind_ == DisplayKind::wayland) {
        startCompositor(options.tiled);
    }
    startProgram(options.environment, options.arguments, options.stderrTo);
}

Session::~Session()
{
    if (program_ > 0 && !reaped_) {
        kill(program_, SIGKILL);
        waitpid(program_, nullptr, 0);
    }
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
    if (stderrReader_ >= 0) {
        close(stderrReader_);
    }
    if (!winePrefix_.empty()) {
        // Wine's server for the prefix outlives the program a moment.
        std::system(("WINEPREFIX='" + winePrefix_ +
                     "' wineserver -k >/dev/null 2>&1; WINEPREFIX='" + winePrefix_ +
                     "' wineserver -w >/dev/null 2>&1")
                        .c_str());
    }
    if (xServer_ > 0) {
        kill(xServer_, SIGTERM);
        waitpid(xServer_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

// A prefix of the session's own, copied from the template: its Windows
// folder linked (Wine only reads it), its registry copied.
void Session::makeWinePrefix()
{
    const char* templatePrefix = std::getenv("EVENT_LOOP_WINE_TEMPLATE");
    if (templatePrefix == nullptr || !std::filesystem::is_directory(templatePrefix)) {
        throw std::runtime_error("EVENT_LOOP_WINE_TEMPLATE names no Wine prefix");
    }
    winePrefix_ = folder_ + "/wine";
    std::filesystem::copy(templatePrefix, winePrefix_,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::create_hard_links |
                              std::filesystem::copy_options::copy_symlinks);
    for (const auto& entry : std::filesystem::directory_iterator(templatePrefix)) {
        if (entry.path().extension() == ".reg") {
            const std::string copy = winePrefix_ + "/" + entry.path().filename().string();
            std::filesystem::remove(copy);
            std::filesystem::copy_file(entry.path(), copy);
        }
    }
}

namespace {

// An X authority file with one cookie for any display, of any host: the
// X server takes whatever cookies the file holds, and Xlib an entry of
// family "wild" with no display number for any display.
void writeCookie(const std::string& path)
{
    std::string entry;
    const auto field = [&entry](const std::string& bytes) {
        entry += static_cast<char>(bytes.size() >> 8);
        entry += static_cast<char>(bytes.size() & 0xFF);
        entry += bytes;
    };
    entry += "\xFF\xFF";  // FamilyWild
    field("");            // any address
    field("");            // any display
    field("MIT-MAGIC-COOKIE-1");
    field("0123456789abcdef");
    std::ofstream(path, std::ios::binary) << entry;
}

}  // namespace

void Session::startXServer()
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        throw std::runtime_error("cannot make a pipe for Xvfb");
    }
    const std::string fd = std::to_string(pipeEnds[1]);
    const std::string screen = "1024x768x" + std::to_string(depth_);
    std::vector<std::string> command = {"Xvfb", "-displayfd", fd,    "-screen", "0",
                                        screen, "-nolisten",  "tcp", "-noreset"};
    const std::string cookies = folder_ + "/xauthority";
    if (authorization_) {
        writeCookie(cookies);
        command.insert(command.end(), {"-auth", cookies});
    }
    const std::vector<char*> argv = argvOf(command);
    xServer_ = fork();
    if (xServer_ == 0) {
        tieToParent();
        close(pipeEnds[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        // -displayfd: Xvfb picks a free display and writes its number to us.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);

    std::string number;
    const auto deadline = Clock::now() + milliseconds(10000);
    while (Clock::now() < deadline) {
        pollfd ready{pipeEnds[0], POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) {
            continue;
        }
        char c;
        if (read(pipeEnds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        number += c;
    }
    close(pipeEnds[0]);
    if (number.empty()) {
        throw std::runtime_error("Xvfb did not report a display within 10 s (is it installed?)");
    }
    displayName_ = ":" + number;
    XSetErrorHandler(ignoreXErrors);
    if (authorization_) {
        setenv("XAUTHORITY", cookies.c_str(), 1);  // ours, not the program's
    }
    display_ = XOpenDisplay(displayName_.c_str());
    if (authorization_) {
        unsetenv("XAUTHORITY");
    }
    if (display_ == nullptr) {
        throw std::runtime_error("cannot connect to Xvfb on " + displayName_);
    }
}

void Session::startCompositor(bool tiled)
{
    // Sway wants a private runtime folder of its user's own.
    runtimeDir_ = folder_ + "/run";
    const std::string home = folder_ + "/home";
    chmod(folder_.c_str(), 0755);
    for (const std::string& dir : {runtimeDir_, home}) {
        if (mkdir(dir.c_str(), 0700) != 0 || chown(dir.c_str(), COMPOSITOR_USER, COMPOSITOR_USER)) {
            throw std::runtime_error("cannot make " + dir + " for the compositor");
        }
    }
    audioFile_ = runtimeDir_ + "/audio.raw";
    if (tiled) {
        width_ = OUTPUT_WIDTH;
        height_ = OUTPUT_HEIGHT;
    }
    // The one start-up of sway that scripts/fps.sh shares, from a copy the
    // compositor's user can read wherever the checkout is.
    const std::string script = folder_ + "/headless-sway.sh";
    std::filesystem::copy_file(SOURCE_DIR "/scripts/lib/headless-sway.sh", script);
    chmod(script.c_str(), 0755);
    std::vector<std::string> command(std::begin(AS_COMPOSITOR_USER), std::end(AS_COMPOSITOR_USER));
    command.insert(command.end(),
                   {"sh", script, runtimeDir_, home,
                    std::to_string(OUTPUT_WIDTH) + "x" + std::to_string(OUTPUT_HEIGHT),
                    tiled ? "tiled" : "floating"});
    const std::vector<char*> argv = argvOf(command);
    const std::string log = folder_ + "/sway.log";

    xServer_ = fork();
    if (xServer_ == 0) {
        tieToParent();
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }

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
            compositorCommand("swaymsg -t get_outputs").find("HEADLESS") != std::string::npos) {
            return;
        }
        if (waitpid(xServer_, nullptr, WNOHANG) == xServer_) {
            xServer_ = -1;
            break;
        }
        pause(milliseconds(50));
    }
    throw std::runtime_error("the Wayland compositor (sway) did not start; its log:\n" +
                             readText(log));
}

std::string Session::compositorCommand(const std::string& command) const
{
    std::string asUser;
    for (const char* word : AS_COMPOSITOR_USER) {
        asUser += std::string(word) + " ";
    }
    return outputOf(asUser + "env HOME='" + folder_ + "/home' XDG_RUNTIME_DIR='" + runtimeDir_ +
                    "' WAYLAND_DISPLAY='" + waylandDisplay_ + "' SWAYSOCK='" + swaySocket_ + "' " +
                    command + " 2>/dev/null");
}

Session::Rect Session::waylandWindow() const
{
    const std::string tree = compositorCommand("swaymsg -r -t get_tree");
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

void Session::startProgram(const std::vector<std::string>& environment,
                           const std::vector<std::string>& arguments, Stderr stderrTo)
{
    if (kind_ == DisplayKind::wayland) {
        // The compositor's user may not reach the build folder (a checkout
        // under a private home, say): it runs a copy in our folder.
        const std::string copy =
            folder_ + "/" + std::filesystem::path(programPath_).filename().string();
        std::filesystem::copy_file(programPath_, copy);
        programPath_ = copy;
    }
    // The command line, made before the fork: the child only execs it.
    std::vector<std::string> command;
    if (kind_ == DisplayKind::wayland) {
        command.assign(std::begin(AS_COMPOSITOR_USER), std::end(AS_COMPOSITOR_USER));
    } else if (launcher_ == "wine") {
        // Wine as the project runs it everywhere, quietly.
        command.emplace_back(SOURCE_DIR "/scripts/cross/wine-run.sh");
    } else if (!launcher_.empty()) {
        command.push_back(launcher_);
    }
    command.push_back(programPath_);
    command.insert(command.end(), arguments.begin(), arguments.end());
    const std::vector<char*> argv = argvOf(command);
    // A pipe whose reader is gone: only its writing end, for the program.
    int pipeEnds[2] = {-1, -1};
    if ((stderrTo == Stderr::gonePipe || stderrTo == Stderr::fullPipe) && pipe(pipeEnds) != 0) {
        throw std::runtime_error("cannot make a pipe for stderr");
    }
    if (stderrTo == Stderr::fullPipe) {
        // Filled to the brim without waiting, then blocking again, as the
        // program gets it.
        const int flags = fcntl(pipeEnds[1], F_GETFL);
        fcntl(pipeEnds[1], F_SETFL, flags | O_NONBLOCK);
        const std::string filler(4096, 'x');
        while (write(pipeEnds[1], filler.data(), filler.size()) > 0) {
        }
        fcntl(pipeEnds[1], F_SETFL, flags);
    }
    const std::string errorsFile = folder_ + "/stderr.txt";
    program_ = fork();
    if (program_ == 0) {
        tieToParent();
        if (chdir(workingDirectory_.c_str()) != 0) {
            _exit(126);
        }
        if (core_ >= 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(core_, &set);
            sched_setaffinity(0, sizeof set, &set);
        }
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        if (kind_ == DisplayKind::x11) {
            setenv("DISPLAY", displayName_.c_str(), 1);
        } else if (kind_ == DisplayKind::wayland) {
            setenv("WAYLAND_DISPLAY", waylandDisplay_.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
            setenv("HOME", (folder_ + "/home").c_str(), 1);
            // SDL's Wayland path loads GL and decoration libraries that
            // leak and are unloaded at exit, so that LeakSanitizer cannot
            // even name them. Leaks are looked for on X11.
            if (const char* asan = std::getenv("ASAN_OPTIONS")) {
                setenv("ASAN_OPTIONS", (std::string(asan) + ":detect_leaks=0").c_str(), 1);
            }
        }
        unsetenv("SDL_VIDEODRIVER");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", audioFile_.c_str(), 1);
        for (const std::string& change : environment) {
            const size_t equals = change.find('=');
            if (equals == std::string::npos) {
                unsetenv(change.c_str());
            } else {
                setenv(change.substr(0, equals).c_str(), change.substr(equals + 1).c_str(), 1);
            }
        }
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        if (stderrTo == Stderr::file) {
            dup2(open(errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
        } else if (stderrTo == Stderr::gonePipe || stderrTo == Stderr::fullPipe) {
            close(pipeEnds[0]);
            dup2(pipeEnds[1], STDERR_FILENO);
            close(pipeEnds[1]);
        } else {
            close(STDERR_FILENO);
        }
        if (!winePrefix_.empty()) {
            setenv("WINEPREFIX", winePrefix_.c_str(), 1);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (pipeEnds[0] >= 0) {
        close(pipeEnds[1]);
        if (stderrTo == Stderr::fullPipe) {
            stderrReader_ = pipeEnds[0];  // there, and never reading
        } else {
            close(pipeEnds[0]);  // the reader goes at once
        }
    }
    if (program_ < 0) {
        throw std::runtime_error("cannot start the program");
    }
}

std::string Session::waitForWindow()
{
    const auto deadline = Clock::now() + milliseconds(10000);
    while (Clock::now() < deadline) {
        if (reapIfEnded()) {
            return "the program ended (status " + std::to_string(status_) +
                   ") before its window was mapped: " + errors();
        }
        if (kind_ == DisplayKind::wayland) {
            // The compositor gives a new window the keyboard by itself.
            if (waylandWindow().width > 0) {
                return "";
            }
            pause(milliseconds(20));
            continue;
        }
        for (const auto& [found, attributes] : programWindows(display_)) {
            // The world's size: not a message box of the program's.
            if (window_ == 0 && attributes.width == WINDOW_WIDTH &&
                attributes.height == WINDOW_HEIGHT) {
                window_ = found;
            }
        }
        if (window_ != 0) {
            // No window manager here: give the window the keyboard ourselves.
            XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
            XWarpPointer(display_, None, window_, 0, 0, 0, 0, WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2);
            XSync(display_, False);
            return "";
        }
        pause(milliseconds(20));
    }
    return "no mapped window titled \"Event Loop\" within 10 s";
}

std::pair<int, int> Session::windowSize()
{
    if (kind_ == DisplayKind::wayland) {
        const Rect rect = waylandWindow();
        return {rect.width, rect.height};
    }
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, window_, &attributes) == 0) {
        return {0, 0};
    }
    return {attributes.width, attributes.height};
}

// wtype's virtual keyboard only reaches the window a moment after it has
// connected: keys sent at once are lost, so each call starts with a pause.
void Session::tap(const char* key, int times)
{
    if (kind_ == DisplayKind::wayland) {
        std::string command = "wtype -s 300";
        for (int n = 0; n < times; ++n) {
            command += std::string(" -k ") + key;
        }
        compositorCommand(command);
        return;
    }
    for (int n = 0; n < times; ++n) {
        tap(key);
    }
}

void Session::tap(const char* key, const std::vector<const char*>& modifiers)
{
    if (kind_ == DisplayKind::wayland) {
        if (!modifiers.empty()) {
            ADD_FAILURE() << "modifiers are sent on X11 only";
        }
        tap(key, 1);
        return;
    }
    const auto code = [this](const char* name) {
        return XKeysymToKeycode(display_, XStringToKeysym(name));
    };
    // SDL takes a release and a press of the same key in the same
    // millisecond for a key held down and repeating: the server waits a
    // little before each tap, so that taps in a row stay distinct presses.
    constexpr unsigned long APART_MS = 5;
    unsigned long delay = APART_MS;
    for (const char* modifier : modifiers) {
        XTestFakeKeyEvent(display_, code(modifier), True, delay);
        delay = CurrentTime;
    }
    XTestFakeKeyEvent(display_, code(key), True, delay);
    XTestFakeKeyEvent(display_, code(key), False, CurrentTime);
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) {
        XTestFakeKeyEvent(display_, code(*m), False, CurrentTime);
    }
    XFlush(display_);
}

void Session::hold(const char* key, milliseconds howLong)
{
    if (kind_ == DisplayKind::wayland) {
        compositorCommand("wtype -s 300 -P " + std::string(key) + " -s " +
                          std::to_string(howLong.count()) + " -p " + key);
        return;
    }
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(key));
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XFlush(display_);
    pause(howLong);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XFlush(display_);
}

void Session::resize(int width, int height)
{
    width_ = width;
    height_ = height;
    if (kind_ == DisplayKind::wayland) {
        compositorCommand("swaymsg '[title=\"Event Loop\"] resize set " + std::to_string(width) +
                          " " + std::to_string(height) + "'");
        return;
    }
    XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(display_);
}

Image Session::grab()
{
    if (kind_ == DisplayKind::wayland) {
        const Rect rect = waylandWindow();
        return cropPpm(compositorCommand("grim -t ppm -"), rect.x, rect.y, rect.width, rect.height);
    }
    return grab(window_);
}

std::vector<Window> Session::otherWindows()
{
    std::vector<Window> others;
    for (const auto& [found, attributes] : programWindows(display_)) {
        if (found != window_) {
            others.push_back(found);
        }
    }
    return others;
}

void Session::tapIn(Window other, const char* key)
{
    XSetInputFocus(display_, other, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
    tap(key);
    XSync(display_, False);
    XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
}

namespace {

// A pixel's colour channel, by its mask, in 8 bits whatever the screen's depth.
int channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (((mask >> shift) & 1) == 0) {
        ++shift;
    }
    const unsigned long most = mask >> shift;
    return static_cast<int>(((pixel & mask) >> shift) * 255 / most);
}

}  // namespace

Image Session::grab(Window other)
{
    Image image;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, other, &attributes) == 0) {
        return image;
    }
    XImage* x = XGetImage(display_, other, 0, 0, static_cast<unsigned>(attributes.width),
                          static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (x == nullptr) {
        return image;
    }
    image.width = attributes.width;
    image.height = attributes.height;
    image.pixels.reserve(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        for (int px = 0; px < image.width; ++px) {
            const unsigned long p = XGetPixel(x, px, y);
            image.pixels.push_back(
                {channel(p, x->red_mask), channel(p, x->green_mask), channel(p, x->blue_mask)});
        }
    }
    XDestroyImage(x);
    return image;
}

std::string compareWithSprite(const Image& image, int x, int y, int width, int height)
{
    if (image.width != width || image.height != height) {
        return "could not read the window's " + std::to_string(width) + " x " +
               std::to_string(height) + " pixels (got " + std::to_string(image.width) + " x " +
               std::to_string(image.height) + ")";
    }
    int wrong = 0;
    std::string first;
    for (int wy = 0; wy < height; ++wy) {
        for (int wx = 0; wx < width; ++wx) {
            // The world is a torus: where does this pixel lie on the sprite?
            const int u = ((wx - x) % WINDOW_WIDTH + WINDOW_WIDTH) % WINDOW_WIDTH;
            const int v = ((wy - y) % WINDOW_HEIGHT + WINDOW_HEIGHT) % WINDOW_HEIGHT;
            const bool inWorld = wx < WINDOW_WIDTH && wy < WINDOW_HEIGHT;
            const bool onSprite = inWorld && x >= 0 && u < 150 && v < 100;
            const Rgb& seen = image.at(wx, wy);
            std::string problem;
            if (!onSprite) {
                if (seen.r != BACKGROUND.r || seen.g != BACKGROUND.g || seen.b != BACKGROUND.b) {
                    problem = "should be blue";
                }
            } else if (seen.b > 100) {
                problem = "should be the picture";
            } else if (std::abs(u - 75) > 3 && std::abs(v - 50) > 3) {
                // Away from the picture's quadrant borders the colour is certain.
                const Rgb& expected = v < 50 ? (u < 75 ? TOP_LEFT_COLOUR : TOP_RIGHT_COLOUR)
                                             : (u < 75 ? BOTTOM_LEFT_COLOUR : BOTTOM_RIGHT_COLOUR);
                if (!near(seen, expected, 40)) {
                    problem = "should be the picture's " + describe(expected);
                }
            }
            if (!problem.empty() && wrong++ == 0) {
                first = "window pixel (" + std::to_string(wx) + ", " + std::to_string(wy) +
                        ") is " + describe(seen) + " but " + problem;
            }
        }
    }
    if (wrong == 0) {
        return "";
    }
    return std::to_string(wrong) + " pixels differ from the sprite at (" + std::to_string(x) +
           ", " + std::to_string(y) + "); first: " + first;
}

std::string Session::waitForSprite(int x, int y, milliseconds deadline)
{
    return waitForImage(
        [x, y, this](const Image& image) {
            return compareWithSprite(image, x, y, width_, height_);
        },
        deadline);
}

std::string Session::waitForImage(const std::function<std::string(const Image&)>& compare,
                                  milliseconds deadline)
{
    const auto end = Clock::now() + deadline;
    std::string difference = "nothing compared";
    while (Clock::now() < end) {
        difference = compare(grab());
        if (difference.empty()) {
            return "";
        }
        if (reapIfEnded()) {
            return "the program ended (status " + std::to_string(status_) + "): " + errors();
        }
        pause(milliseconds(20));
    }
    return difference;
}

void Session::closeWindow()
{
    if (kind_ == DisplayKind::wayland) {
        compositorCommand("swaymsg '[title=\"Event Loop\"] kill'");
        return;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window_, False, NoEventMask, &event);
    XFlush(display_);
}

milliseconds Session::closingTime() const
{
    // Under Wine the exit status comes about 2 s after the close request
    // (natively, within milliseconds).
    return milliseconds(launcher_ == "wine" ? 5000 : 2000);
}

void Session::signal(int number) const
{
    kill(program_, number);
}

bool Session::reapIfEnded()
{
    int waitStatus = 0;
    if (!reaped_ && waitpid(program_, &waitStatus, WNOHANG) == program_) {
        reaped_ = true;
        status_ = exitStatusOf(waitStatus);
    }
    return reaped_;
}

int Session::waitForExit(milliseconds deadline)
{
    const auto end = Clock::now() + deadline;
    while (!reapIfEnded()) {
        if (Clock::now() >= end) {
            ADD_FAILURE() << "the program did not end within " << deadline.count()
                          << " ms; killed it. Its stderr: " << errors();
            kill(program_, SIGKILL);
            waitpid(program_, nullptr, 0);
            reaped_ = true;
            status_ = -1;
            break;
        }
        pause(milliseconds(10));
    }
    return status_;
}

std::string Session::errors() const
{
    return readText(folder_ + "/stderr.txt");
}

long Session::peakMemoryKb() const
{
    const std::string status = readText("/proc/" + std::to_string(program_) + "/status");
    const size_t at = status.find("VmHWM:");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

void Session::waitForSound(double playings, milliseconds deadline) const
{
    const auto end = Clock::now() + deadline;
    while (heard().playings < playings - 0.01 && Clock::now() < end) {
        pause(milliseconds(20));
    }
}

Heard Session::heard() const
{
    const std::string raw = readText(audioFile_);
    Heard result;
    double total = 0;
    int peak = 0;
    int quietFrames = 1000;
    const size_t frames = raw.size() / 4;
    for (size_t i = 0; i < frames; ++i) {
        // Left channel of each 16-bit little-endian stereo frame.
        const auto low = static_cast<unsigned char>(raw[i * 4]);
        const auto high = static_cast<unsigned char>(raw[i * 4 + 1]);
        const int sample = static_cast<int16_t>(static_cast<uint16_t>(low | high << 8));
        total += sample;
        peak = std::max(peak, sample);
        if (sample >= 32767 || sample <= -32768) {
            ++result.clipped;
        }
        if (sample == 0) {
            ++quietFrames;
        } else {
            if (quietFrames >= 100) {
                ++result.separate;
            }
            quietFrames = 0;
        }
    }
    result.playings = total / (static_cast<double>(SOUND_LEVEL) * SOUND_FRAMES);
    result.peak = (peak + SOUND_LEVEL / 2) / SOUND_LEVEL;
    return result;
}
