#include "app/asset_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

struct Opened {
    int fd = -1;
    Sint64 size = 0;      // as checked; reads end here
    Sint64 position = 0;  // of the next read
    Sint64 replacedAt = -1;
    Uint8 replacement[4] = {};
};

Opened& openedOf(SDL_RWops* file)
{
    return *static_cast<Opened*>(file->hidden.unknown.data1);
}

Sint64 SDLCALL sizeOf(SDL_RWops* file)
{
    return openedOf(file).size;
}

Sint64 SDLCALL seekIn(SDL_RWops* file, Sint64 offset, int whence)
{
    Opened& opened = openedOf(file);
    const Sint64 base = whence == RW_SEEK_SET   ? 0
                        : whence == RW_SEEK_CUR ? opened.position
                                                : opened.size;
    if (base + offset < 0) {
        return SDL_SetError("seek before the start of the file");
    }
    opened.position = base + offset;
    return opened.position;
}

size_t SDLCALL readFrom(SDL_RWops* file, void* buffer, size_t size, size_t count)
{
    Opened& opened = openedOf(file);
    if (size == 0 || opened.position >= opened.size) {
        return 0;
    }
    const auto wanted = static_cast<Sint64>(std::min<size_t>(count, SIZE_MAX / size) * size);
    const Sint64 length = std::min(wanted, opened.size - opened.position);
    auto* bytes = static_cast<Uint8*>(buffer);
    Sint64 done = 0;
    while (done < length) {
        const ssize_t n = pread(opened.fd, bytes + done, static_cast<size_t>(length - done),
                                static_cast<off_t>(opened.position + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;  // the file got shorter: it ends here
        }
        done += n;
    }
    for (Sint64 i = 0; i < 4 && opened.replacedAt >= 0; ++i) {
        const Sint64 at = opened.replacedAt + i - opened.position;
        if (at >= 0 && at < done) {
            bytes[at] = opened.replacement[i];
        }
    }
    opened.position += done;
    return static_cast<size_t>(done) / size;
}

size_t SDLCALL writeTo(SDL_RWops* /*file*/, const void* /*buffer*/, size_t /*size*/,
                       size_t /*count*/)
{
    SDL_SetError("asset files are read only");
    return 0;
}

int SDLCALL closeFile(SDL_RWops* file)
{
    Opened* opened = &openedOf(file);
    close(opened->fd);
    delete opened;  // NOLINT(cppcoreguidelines-owning-memory): made in openAssetFile
    SDL_FreeRW(file);
    return 0;
}

}  // namespace

std::string describeBytes(Sint64 bytes)
{
    char text[32];
    if (bytes >= Sint64{1} << 30) {
        std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1 << 30));
    } else {
        std::snprintf(text, sizeof text, "%.0f MiB", static_cast<double>(bytes) / (1 << 20));
    }
    return text;
}

OpenedFile openAssetFile(const char* path, Sint64 maxBytes)
{
    // Non-blocking: a named pipe opens at once instead of waiting for a
    // writer, and a leased file fails instead of waiting for the lease.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == EWOULDBLOCK) {
        return {nullptr,
                "another program holds a lease on it (" + std::string(std::strerror(errno)) + ")"};
    }
    if (fd < 0) {
        return {nullptr, std::strerror(errno)};
    }
    struct stat status {};
    std::string problem;
    if (fstat(fd, &status) != 0) {
        problem = std::strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        problem = "not a regular file";
    } else if (static_cast<Sint64>(status.st_size) > maxBytes) {
        problem = "it is larger than the limit of " + describeBytes(maxBytes) + " (it has " +
                  std::to_string(static_cast<Sint64>(status.st_size)) + " bytes)";
    }
    SDL_RWops* file = problem.empty() ? SDL_AllocRW() : nullptr;
    if (file == nullptr) {
        close(fd);
        return {nullptr, problem.empty() ? SDL_GetError() : problem};
    }
    file->type = SDL_RWOPS_UNKNOWN;
    file->size = sizeOf;
    file->seek = seekIn;
    file->read = readFrom;
    file->write = writeTo;
    file->close = closeFile;
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): freed by closeFile
    file->hidden.unknown.data1 = new Opened{fd, static_cast<Sint64>(status.st_size), 0};
    return {RwFile(file), ""};
}

void replaceLe32(SDL_RWops* file, Sint64 offset, Uint32 value)
{
    Opened& opened = openedOf(file);
    opened.replacedAt = offset;
    for (int i = 0; i < 4; ++i) {
        opened.replacement[i] = static_cast<Uint8>(value >> (8 * i));
    }
}
