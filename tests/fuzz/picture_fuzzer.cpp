// The picture's whole road, from the open file: each input written to a
// file of its own, opened and decoded as the program opens and decodes its
// picture, with the program's own deadline. The file is removed as soon as
// it is made, and reached through its descriptor: however the fuzzer ends,
// nothing of it is left behind.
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

// The input file's descriptor, kept open for the whole run.
int inputFile()
{
    const char* folder = std::getenv("TMPDIR");
    std::string path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                       "/event-loop-picture-fuzzer.XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0 || unlink(path.c_str()) != 0) {
        std::perror("picture-fuzzer: making the input file");
        std::abort();
    }
    return fd;
}

}  // namespace

// libFuzzer calls it by this name.
extern "C" int LLVMFuzzerTestOneInput(  // NOLINT(readability-identifier-naming)
    const std::uint8_t* data, std::size_t size)
{
    static const int input = inputFile();
    static const std::string path = "/proc/self/fd/" + std::to_string(input);
    if (ftruncate(input, 0) != 0 || pwrite(input, data, size, 0) != static_cast<ssize_t>(size)) {
        std::perror("picture-fuzzer: writing the input");
        std::abort();
    }
    PlatformFile file;
    if (!openAssetFile(path.c_str(), MAX_PICTURE_FILE_BYTES, file)) {
        const DecodedPicture picture = decodePicture(file);
        SDL_FreeSurface(picture.surface);
        closeFile(file);
    }
    return 0;
}
