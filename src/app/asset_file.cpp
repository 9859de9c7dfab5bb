#include "app/asset_file.h"

#include <algorithm>
#include <cstdio>

#include "platform/platform.h"

namespace {

struct Opened {
    PlatformFile file;    // its size as checked; reads end there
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
    return openedOf(file).file.size;
}

Sint64 SDLCALL seekIn(SDL_RWops* file, Sint64 offset, int whence)
{
    Opened& opened = openedOf(file);
    const Sint64 base = whence == RW_SEEK_SET   ? 0
                        : whence == RW_SEEK_CUR ? opened.position
                                                : opened.file.size;
    if (base + offset < 0) {
        return SDL_SetError("seek before the start of the file");
    }
    opened.position = base + offset;
    return opened.position;
}

size_t SDLCALL readFrom(SDL_RWops* file, void* buffer, size_t size, size_t count)
{
    Opened& opened = openedOf(file);
    if (size == 0 || opened.position >= opened.file.size) {
        return 0;
    }
    const auto wanted = static_cast<Sint64>(std::min<size_t>(count, SIZE_MAX / size) * size);
    const Sint64 length = std::min(wanted, opened.file.size - opened.position);
    auto* bytes = static_cast<Uint8*>(buffer);
    Sint64 done = 0;
    while (done < length) {
        const Sint64 n = readAt(opened.file, bytes + done, length - done, opened.position + done);
        if (n == 0) {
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

int SDLCALL closeRw(SDL_RWops* file)
{
    Opened* opened = &openedOf(file);
    closeFile(opened->file);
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
    PlatformFile opened;
    std::string problem = openForReading(path, opened);
    if (!problem.empty()) {
        return {nullptr, problem};
    }
    if (!opened.regular) {
        problem = "not a regular file";
    } else if (opened.size > maxBytes) {
        problem = "it is larger than the limit of " + describeBytes(maxBytes) + " (it has " +
                  std::to_string(opened.size) + " bytes)";
    }
    SDL_RWops* file = problem.empty() ? SDL_AllocRW() : nullptr;
    if (file == nullptr) {
        closeFile(opened);
        return {nullptr, problem.empty() ? SDL_GetError() : problem};
    }
    file->type = SDL_RWOPS_UNKNOWN;
    file->size = sizeOf;
    file->seek = seekIn;
    file->read = readFrom;
    file->write = writeTo;
    file->close = closeRw;
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): freed by closeRw
    file->hidden.unknown.data1 = new Opened{opened};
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
