/*
 * Runs an Xvfb child for a test and drives it over one Xlib connection: the display number comes
 * back through a pipe, input is made with XTest, and pixels are copied out with XGetImage. The
 * constructor either ends connected or throws. findWindow then has to succeed before the program's
 * window can be typed into, resized, closed or grabbed, since these rely on the window_ it stores
 * or the keyboard focus it sets. Methods flush where sending is enough, and sync where the server
 * must have acted before they go on.
 */
#include "x_server.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace {

// Windows come and go while tests look at them; X errors are expected.
int ignoreXErrors(Display* /*display*/, XErrorEvent* /*error*/)
{
    // Xlib's default handler would print the error and end the test process. With this one, a call
    // on a vanished window returns its failure value, which programWindows, windowSize and grab
    // check.
    return 0;
}

// An X authority file with one cookie for any display, of any host: the
// X server takes whatever cookies the file holds, and Xlib an entry of
// family "wild" with no display number for any display.
void writeCookie(const std::string& path)
{
    std::string entry;
    // A field is a two-byte length, high byte first, then the bytes: the 18 characters of the
    // scheme's name follow 0x00 0x12, and an empty field is two zero bytes.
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

// A pixel's colour channel, by its mask, in 8 bits whatever the screen's depth.
int channel(unsigned long pixel, unsigned long mask)
{
    // With no bit set, the search below for the lowest one would not end.
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (((mask >> shift) & 1) == 0) {
        ++shift;
    }
    // The channel's highest value, the mask's bits being contiguous. With mask 0xF800, shift is 11
    // and most is 31: a channel value of 16 becomes 16 * 255 / 31 = 131, and 31 becomes 255.
    const unsigned long most = mask >> shift;
    return static_cast<int>(((pixel & mask) >> shift) * 255 / most);
}

}  // namespace

XServer::XServer(std::string folder, int depth, bool authorization, int screenWidth,
                 int screenHeight)
    : folder_(std::move(folder))
{
    // -displayfd: Xvfb picks a free display and writes its number to us.
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        throw std::runtime_error("cannot make a pipe for Xvfb");
    }
    Command command;
    command.words = {"Xvfb",
                     "-displayfd",
                     std::to_string(pipeEnds[1]),
                     "-screen",
                     "0",
                     std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x" +
                         std::to_string(depth),
                     "-nolisten",
                     "tcp",
                     "-noreset"};
    const std::string cookies = folder_ + "/xauthority";
    if (authorization) {
        writeCookie(cookies);
        command.words.insert(command.words.end(), {"-auth", cookies});
    }
    command.environment = environmentWith({});
    command.closeInChild = {pipeEnds[0]};
    try {
        pid_ = spawn(std::move(command));
    } catch (...) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        throw;
    }
    // With our copy of the writing end closed, the pipe ends if Xvfb exits early: read then
    // returns 0 and the loop stops at once, rather than at the deadline.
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
        throw std::runtime_error("Xvfb did not report a display within 10 s");
    }
    name_ = ":" + number;
    XSetErrorHandler(ignoreXErrors);
    // Xlib looks for the cookie file's name in the environment during XOpenDisplay, so the
    // variable is set around that call alone. Left set, it would be in what environmentWith copies
    // for later children.
    if (authorization) {
        setenv("XAUTHORITY", cookies.c_str(), 1);  // ours, not the program's
    }
    display_ = XOpenDisplay(name_.c_str());
    if (authorization) {
        unsetenv("XAUTHORITY");
    }
    if (display_ == nullptr) {
        throw std::runtime_error("cannot connect to Xvfb on " + name_);
    }
}

XServer::~XServer()
{
    // The connection goes before the server does: Xlib ends the whole process when it finds its
    // server gone in the middle of a call.
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
    if (pid_ > 0) {
        endChild(pid_, "Xvfb on " + name_);
    }
}

std::vector<std::string> XServer::environment() const
{
    return {"WAYLAND_DISPLAY", "DISPLAY=" + name_};
}

bool XServer::findWindow()
{
    for (const auto& [found, attributes] : programWindows(display_)) {
        // The world's size, or that enlarged by a whole factor (on a scaled
        // desktop): not a message box of the program's.
        const int factor = attributes.width / WINDOW_WIDTH;
        // The division rounds down, so a window one pixel wider than twice WINDOW_WIDTH gives
        // factor 2 and then fails the equality. Once a window is stored, later calls keep it and
        // only give it the keyboard and pointer again.
        if (window_ == 0 && factor >= 1 && attributes.width == WINDOW_WIDTH * factor &&
            attributes.height == WINDOW_HEIGHT * factor) {
            window_ = found;
        }
    }
    if (window_ == 0) {
        return false;
    }
    // No window manager here: give the window the keyboard ourselves.
    XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
    XWarpPointer(display_, None, window_, 0, 0, 0, 0, WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2);
    XSync(display_, False);
    return true;
}

std::pair<int, int> XServer::windowSize()
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, window_, &attributes) == 0) {
        return {0, 0};
    }
    return {attributes.width, attributes.height};
}

void XServer::tap(const char* key, int times)
{
    // A named vector, because a bare {} as the second argument would convert to int and pick this
    // overload with zero taps.
    const std::vector<const char*> noModifiers;
    for (int n = 0; n < times; ++n) {
        tap(key, noModifiers);
    }
}

void XServer::tap(const char* key, const std::vector<const char*>& modifiers)
{
    const auto code = [this](const char* name) {
        return XKeysymToKeycode(display_, XStringToKeysym(name));
    };
    // SDL takes a release and a press of the same key in the same
    // millisecond for a key held down and repeating: the server waits a
    // little before each tap, so that taps in a row stay distinct presses.
    constexpr unsigned long APART_MS = 5;
    // Only the first event of a tap carries the wait; CurrentTime is 0, no delay, for the rest.
    // With Shift as modifier: 5 ms, Shift down, key down, key up, Shift up. Modifiers are released
    // in reverse order.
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

void XServer::hold(const char* key, milliseconds howLong)
{
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(key));
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    // Without this flush the press could sit in Xlib's buffer through the pause and reach the
    // server together with the release.
    XFlush(display_);
    pause(howLong);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XFlush(display_);
}

void XServer::movePointer(int motions)
{
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    for (int n = 0; n < motions; ++n) {
        // XTest takes screen coordinates, hence the translation of the window's corner above. The
        // position alternates between x + 100 and x + 101, so that each motion after the first
        // really moves the pointer.
        XTestFakeMotionEvent(display_, -1, x + 100 + n % 2, y + 100, CurrentTime);
    }
    XSync(display_, False);  // the server has made every motion
}

void XServer::resize(int width, int height)
{
    XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(display_);
}

void XServer::closeWindow()
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // Sends what a window manager sends for its close button, leaving the program to end itself.
    // With an empty event mask, the message goes to the client that created the window.
    XSendEvent(display_, window_, False, NoEventMask, &event);
    XFlush(display_);
}

std::vector<Window> XServer::otherWindows()
{
    std::vector<Window> others;
    for (const auto& [found, attributes] : programWindows(display_)) {
        // Depends on an earlier findWindow: while window_ is 0, the program's main window is
        // listed too.
        if (found != window_) {
            others.push_back(found);
        }
    }
    return others;
}

void XServer::tapIn(Window other, const char* key)
{
    // A key goes to the window that has the focus when the server makes it. So the focus moves
    // first, and returns only after the sync that follows the tap.
    XSetInputFocus(display_, other, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
    tap(key, std::vector<const char*>());
    XSync(display_, False);
    XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
}

Image XServer::grab(Window other)
{
    Image image;
    XWindowAttributes attributes;
    // A window that has gone, here or by the time of XGetImage, yields an Image without pixels, so
    // callers must check the size before reading any. Otherwise pixels are stored row by row from
    // the top.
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
