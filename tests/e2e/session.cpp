// GoogleTest before X11: X11's macros would clash with its names.
#include <gtest/gtest.h>

#include "session.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

Session::Session(const Options& options)
{
    char folder[] = "/tmp/event-loop-e2e-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        throw std::runtime_error("cannot make a working directory");
    }
    folder_ = folder;
    programPath_ = options.program;
    workingDirectory_ = options.workingDirectory;
    if (workingDirectory_.empty()) {
        workingDirectory_ = folder_;
        writeAssets(folder_, options.picture, options.sound);
    }
    if (options.display) {
        startXServer();
    }
    startProgram(options.display, options.environment);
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
    if (xServer_ > 0) {
        kill(xServer_, SIGTERM);
        waitpid(xServer_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void Session::startXServer()
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        throw std::runtime_error("cannot make a pipe for Xvfb");
    }
    xServer_ = fork();
    if (xServer_ == 0) {
        tieToParent();
        close(pipeEnds[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        const std::string fd = std::to_string(pipeEnds[1]);
        // -displayfd: Xvfb picks a free display and writes its number to us.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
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
    display_ = XOpenDisplay(displayName_.c_str());
    if (display_ == nullptr) {
        throw std::runtime_error("cannot connect to Xvfb on " + displayName_);
    }
}

void Session::startProgram(bool withDisplay, const std::vector<std::string>& environment)
{
    program_ = fork();
    if (program_ == 0) {
        tieToParent();
        if (chdir(workingDirectory_.c_str()) != 0) {
            _exit(126);
        }
        if (withDisplay) {
            setenv("DISPLAY", displayName_.c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (folder_ + "/audio.raw").c_str(), 1);
        for (const std::string& change : environment) {
            const size_t equals = change.find('=');
            if (equals == std::string::npos) {
                unsetenv(change.c_str());
            } else {
                setenv(change.substr(0, equals).c_str(), change.substr(equals + 1).c_str(), 1);
            }
        }
        const int quiet = open("/dev/null", O_WRONLY);
        const int errors =
            open((folder_ + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(quiet, STDOUT_FILENO);
        dup2(errors, STDERR_FILENO);
        execl(programPath_.c_str(), programPath_.c_str(), static_cast<char*>(nullptr));
        _exit(127);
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
        Window root;
        Window parent;
        Window* children = nullptr;
        unsigned count = 0;
        XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
        for (unsigned i = 0; i < count && window_ == 0; ++i) {
            char* name = nullptr;
            XWindowAttributes attributes;
            if (XFetchName(display_, children[i], &name) && name != nullptr &&
                std::string(name) == "Event Loop" &&
                XGetWindowAttributes(display_, children[i], &attributes) &&
                attributes.map_state == IsViewable) {
                window_ = children[i];
            }
            XFree(name);
        }
        XFree(children);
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

void Session::tap(const char* key, const std::vector<const char*>& modifiers)
{
    const auto code = [this](const char* name) {
        return XKeysymToKeycode(display_, XStringToKeysym(name));
    };
    for (const char* modifier : modifiers) {
        XTestFakeKeyEvent(display_, code(modifier), True, CurrentTime);
    }
    XTestFakeKeyEvent(display_, code(key), True, CurrentTime);
    XTestFakeKeyEvent(display_, code(key), False, CurrentTime);
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) {
        XTestFakeKeyEvent(display_, code(*m), False, CurrentTime);
    }
    XFlush(display_);
}

void Session::hold(const char* key, milliseconds howLong)
{
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(key));
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XFlush(display_);
    pause(howLong);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XFlush(display_);
}

void Session::resize(int width, int height)
{
    XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(display_);
    width_ = width;
    height_ = height;
}

Image Session::grab()
{
    Image image;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, window_, &attributes) == 0) {
        return image;
    }
    XImage* x = XGetImage(display_, window_, 0, 0, static_cast<unsigned>(attributes.width),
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
            image.pixels.push_back({static_cast<int>(p >> 16 & 0xFF),
                                    static_cast<int>(p >> 8 & 0xFF), static_cast<int>(p & 0xFF)});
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
    const std::string raw = readText(folder_ + "/audio.raw");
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
