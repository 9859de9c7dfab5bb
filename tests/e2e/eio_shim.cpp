// Loaded into the program with LD_PRELOAD: every read of a file named
// fenwix.jpg fails as a failing disk's does (EIO); or, with
// EVENT_LOOP_SHIM_EINTR set, every other read of fenwix.jpg or high.wav is
// interrupted by a signal before it reads anything (EINTR), as a read of a
// network file system can be; or, with EVENT_LOOP_SHIM_SLOW set to a
// number of seconds, every read of either is held that long and reads at
// most 4 KiB, as a slow network folder's does. Every other read goes to
// the C library.
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool named(int fd, const char* name)
{
    char path[4096] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
    const auto nameLength = static_cast<ssize_t>(std::strlen(name));
    return length >= nameLength && std::strcmp(path + length - nameLength, name) == 0;
}

bool interrupting()
{
    static const bool on = std::getenv("EVENT_LOOP_SHIM_EINTR") != nullptr;
    return on;
}

// How long each read is held, in microseconds; 0: not at all.
useconds_t holding()
{
    static const char* slow = std::getenv("EVENT_LOOP_SHIM_SLOW");
    static const auto held = static_cast<useconds_t>(slow != nullptr ? std::atof(slow) * 1e6 : 0);
    return held;
}

using Pread = ssize_t (*)(int, void*, size_t, off_t);

ssize_t failOrRead(const char* symbol, int fd, void* buffer, size_t count, off_t offset)
{
    static bool interruptNext = true;  // the program reads its files on one thread
    const bool asset = named(fd, "/fenwix.jpg") || named(fd, "/high.wav");
    if (holding() > 0) {
        if (asset) {
            usleep(holding());
            count = std::min<size_t>(count, 4096);
        }
    } else if (interrupting() && asset) {
        interruptNext = !interruptNext;
        if (!interruptNext) {
            errno = EINTR;
            return -1;
        }
    } else if (!interrupting() && named(fd, "/fenwix.jpg")) {
        errno = EIO;
        return -1;
    }
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym's symbol
    const auto real = reinterpret_cast<Pread>(dlsym(RTLD_NEXT, symbol));
    return real(fd, buffer, count, offset);
}

}  // namespace

// The C library's own names for the parameters are reserved ones.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset)
{
    return failOrRead("pread", fd, buffer, count, offset);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t offset)
{
    return failOrRead("pread64", fd, buffer, count, offset);
}
