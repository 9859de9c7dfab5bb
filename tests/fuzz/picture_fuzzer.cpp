// The picture's whole road, from the open file: each input written to a
// file of its own, opened and decoded as the program opens and decodes its
// picture, with the program's own deadline.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "asset_file.h"
#include "picture_loader.h"

namespace {

std::string inputFile()
{
    const char* folder = std::getenv("TMPDIR");
    std::string path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                       "/event-loop-picture-fuzzer.XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        std::perror("picture-fuzzer: mkstemp");
        std::abort();
    }
    close(fd);
    return path;
}

}  // namespace

// libFuzzer calls it by this name.
extern "C" int LLVMFuzzerTestOneInput(  // NOLINT(readability-identifier-naming)
    const std::uint8_t* data, std::size_t size)
{
    static const std::string path = inputFile();
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size) || close(fd) != 0) {
        std::perror("picture-fuzzer: writing the input");
        std::abort();
    }
    PlatformFile file;
    if (openAssetFile(path.c_str(), MAX_PICTURE_FILE_BYTES, file).empty()) {
        const DecodedPicture picture = decodePicture(file);
        SDL_FreeSurface(picture.surface);
        closeFile(file);
    }
    return 0;
}
