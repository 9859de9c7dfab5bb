#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform.h"

namespace {

struct FreeWithC {
    void operator()(char* text) const { std::free(text); }  // NOLINT(cppcoreguidelines-no-malloc)
};

}  // namespace

System thisSystem()
{
    return System::posix;
}

PlatformFile::~PlatformFile()
{
    closeFile(*this);
}

std::string openForReading(const char* path, PlatformFile& file)
{
    // Non-blocking: a named pipe opens at once instead of waiting for a
    // writer, and a leased file fails instead of waiting for the lease.
    file.fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file.fd < 0 && errno == EWOULDBLOCK) {
        file.notOpened = NotOpened::leased;
        return std::strerror(errno);
    }
    if (file.fd < 0) {
        // A socket, or a device with nothing behind it, cannot be opened.
        struct stat status {};
        const int error = errno;
        if (error == ENXIO && stat(path, &status) == 0 && !S_ISREG(status.st_mode)) {
            file.notOpened = NotOpened::special;
        } else {
            file.notOpened = error == ENOENT ? NotOpened::missing : NotOpened::refused;
        }
        return std::strerror(error);
    }
    struct stat status {};
    if (fstat(file.fd, &status) != 0) {
        std::string problem = std::strerror(errno);
        closeFile(file);
        return problem;
    }
    file.size = static_cast<Sint64>(status.st_size);
    file.regular = S_ISREG(status.st_mode);
    file.folder = S_ISDIR(status.st_mode);
    return "";
}

Sint64 readAt(const PlatformFile& file, void* buffer, Sint64 length, Sint64 offset,
              std::string& problem)
{
    for (int tries = 0;; ++tries) {
        const ssize_t n =
            pread(file.fd, buffer, static_cast<size_t>(length), static_cast<off_t>(offset));
        if (n >= 0) {
            return n;
        }
        if (errno == EINTR) {
            continue;
        }
        // Opened without blocking, a file under a lock may ask to be read
        // again: up to a tenth of a second.
        if (errno == EAGAIN && tries < 100) {
            poll(nullptr, 0, 1);
            continue;
        }
        problem = std::strerror(errno);
        return -1;
    }
}

void closeFile(PlatformFile& file)
{
    if (file.fd >= 0) {
        close(file.fd);
    }
    file.fd = -1;
}

std::string existingFolder(const std::string& path)
{
    const std::unique_ptr<char, FreeWithC> real(realpath(path.c_str(), nullptr));
    struct stat status {};
    if (real == nullptr || stat(real.get(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return "";
    }
    return real.get();
}

namespace {

// Whether an X server listens at a local DISPLAY (":2", "unix:2.0"), on
// its abstract socket or its socket in /tmp/.X11-unix, as Xlib looks.
bool localXServerAnswers(const char* display)
{
    if (display == nullptr) {
        return false;
    }
    const std::string name = display;
    const size_t colon = name.rfind(':');
    if (colon == std::string::npos || (colon != 0 && name.compare(0, colon, "unix") != 0)) {
        return false;
    }
    const std::string number = name.substr(colon + 1, name.find('.', colon) - colon - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const std::string path = "/tmp/.X11-unix/X" + number;
    for (const bool abstract : {true, false}) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const size_t at = abstract ? 1 : 0;  // an abstract name starts with a 0 byte
        path.copy(address.sun_path + at, sizeof address.sun_path - at - 1);
        const int connection = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + path.size());
        const bool answered =
            connection >= 0 &&
            connect(connection, reinterpret_cast<sockaddr*>(&address), length) == 0;
        if (connection >= 0) {
            close(connection);
        }
        if (answered) {
            return true;
        }
    }
    return false;
}

}  // namespace

DisplayFacts displayFacts()
{
    const char* display = SDL_getenv("DISPLAY");
    return {display, SDL_getenv("WAYLAND_DISPLAY"), localXServerAnswers(display),
            SDL_getenv("XAUTHORITY")};
}

double desktopScale()
{
    // X11 leaves a window as it is; a Wayland compositor or a browser
    // scales it by itself.
    return 1.0;
}

WindowFrame windowFrame(double /*scale*/)
{
    // A window manager or a compositor frames the window its own way, and
    // places it where it sees fit.
    return {};
}

void setUpStandardStreams()
{
    // A standard stream the program was started without (2>&-) gets
    // /dev/null: else the next file it opens, the X server's socket, would
    // take that number, and our lines would go into the connection.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != fd) {
                dup2(opened, fd);
                close(opened);
            }
        }
    }
    // A reader of stderr that has gone makes a write fail, instead of
    // ending the program. (stderr is the terminal's already, as it is.)
    std::signal(SIGPIPE, SIG_IGN);
}

void reportLine(const std::string& line)
{
    // A pipe that nobody reads fills up; a write to it would then wait for
    // ever, before the window is ever drawn. So a line is written only when
    // it goes in at once, and is lost otherwise: into a pipe whole (up to
    // PIPE_BUF bytes, which a pipe takes whole or not at all), anywhere else
    // as it is.
    std::string text = line + "\n";
    struct stat status {};
    if (fstat(STDERR_FILENO, &status) == 0 && S_ISFIFO(status.st_mode) && text.size() > PIPE_BUF) {
        text.resize(PIPE_BUF - 1);
        text += "\n";
    }
    pollfd out{STDERR_FILENO, POLLOUT, 0};
    if (poll(&out, 1, 0) != 1 || (out.revents & POLLOUT) == 0) {
        return;
    }
    for (size_t written = 0; written < text.size();) {
        const ssize_t n = write(STDERR_FILENO, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;  // a reader that has gone, say
        }
        written += static_cast<size_t>(n);
    }
}

bool linesAreSeen()
{
    return true;
}

void showWarning(SDL_Window* /*window*/, const std::string& /*text*/) {}  // stderr has it

void showStartupFailure(const std::string& /*message*/) {}  // stderr has it
