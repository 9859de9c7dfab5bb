#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/app.h"
#include "platform/platform.h"

namespace {

// The path as the shell reads it.
std::string shellQuoted(const std::string& path)
{
    if (path.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+") ==
        std::string::npos) {
        return path;
    }
    std::string quoted = "'";
    for (const char c : path) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

struct FreeWithC {
    void operator()(char* text) const { std::free(text); }  // NOLINT(cppcoreguidelines-no-malloc)
};

}  // namespace

std::string openForReading(const char* path, PlatformFile& file)
{
    // Non-blocking: a named pipe opens at once instead of waiting for a
    // writer, and a leased file fails instead of waiting for the lease.
    file.fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file.fd < 0 && errno == EWOULDBLOCK) {
        return "another program holds a lease on it (" + std::string(std::strerror(errno)) + ")";
    }
    if (file.fd < 0) {
        return std::strerror(errno);
    }
    struct stat status {};
    if (fstat(file.fd, &status) != 0) {
        std::string problem = std::strerror(errno);
        closeFile(file);
        return problem;
    }
    file.size = static_cast<Sint64>(status.st_size);
    file.regular = S_ISREG(status.st_mode);
    return "";
}

Sint64 readAt(const PlatformFile& file, void* buffer, Sint64 length, Sint64 offset)
{
    while (true) {
        const ssize_t n =
            pread(file.fd, buffer, static_cast<size_t>(length), static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR) {
            return n > 0 ? n : 0;
        }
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

std::string howToStartIn(const std::string& folder, const std::string& programFolder)
{
    return "\"cd " + shellQuoted(folder) + " && " + shellQuoted(programFolder) +
           "event-loop\", or from the desktop's menu";
}

std::string whyNoDisplay()
{
    return describeMissingDisplay(SDL_getenv("DISPLAY"), SDL_getenv("WAYLAND_DISPLAY"));
}

void attachToConsole() {}  // stderr is the terminal's already

void reportLine(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
}

void showKeptLines(SDL_Window* /*window*/) {}  // none are kept: stderr has them

void showStartupFailure(const std::string& /*message*/) {}  // stderr has it
