#include "app/asset_checks.h"

#include <SDL_image.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

int readByte(SDL_RWops* file)  // -1 at the end of the file
{
    Uint8 byte = 0;
    return SDL_RWread(file, &byte, 1, 1) == 1 ? byte : -1;
}

int readBigEndian16(SDL_RWops* file)
{
    const int high = readByte(file);
    const int low = readByte(file);
    return high < 0 || low < 0 ? -1 : high << 8 | low;
}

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

// Start-of-frame markers: SOF0 to SOF15, but for DHT, JPG and DAC.
bool isFrameHeader(int marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

Sint64 roundUp(Sint64 value, Sint64 step)
{
    return (value + step - 1) / step * step;
}

// What decoding the picture takes, from the frame header after its length.
std::string checkFrame(SDL_RWops* file)
{
    readByte(file);  // sample precision
    const int height = readBigEndian16(file);
    const int width = readBigEndian16(file);
    const int count = readByte(file);
    int sampling[256][2];
    int maxH = 1;
    int maxV = 1;
    for (int c = 0; c < count; ++c) {
        readByte(file);  // component id
        const int factors = readByte(file);
        if (readByte(file) < 0) {  // quantisation table
            return "its frame header is cut short";
        }
        sampling[c][0] = factors >> 4;
        sampling[c][1] = factors & 0x0F;
        if (sampling[c][0] == 0 || sampling[c][1] == 0) {
            return "";  // the decoder refuses such a frame itself
        }
        maxH = std::max(maxH, sampling[c][0]);
        maxV = std::max(maxV, sampling[c][1]);
    }
    if (height < 0 || width < 0 || count < 0) {
        return "its frame header is cut short";
    }

    const Sint64 pixels = Sint64{width} * height;
    Sint64 bytes = pixels * (count == 4 ? 4 : 3);
    // Whole 8 x 8 blocks of each component, in whole minimum coded units.
    const Sint64 unitWide = Sint64{8} * maxH;
    const Sint64 unitHigh = Sint64{8} * maxV;
    for (int c = 0; c < count; ++c) {
        const Sint64 blocksWide = roundUp(Sint64{width} * sampling[c][0], unitWide) / unitWide;
        const Sint64 blocksHigh = roundUp(Sint64{height} * sampling[c][1], unitHigh) / unitHigh;
        bytes += roundUp(blocksWide, sampling[c][0]) * roundUp(blocksHigh, sampling[c][1]) * 64 * 2;
    }
    if (bytes <= MAX_PICTURE_DECODE_BYTES) {
        return "";
    }
    char text[160];
    std::snprintf(text, sizeof text,
                  "it claims %d x %d pixels, which would take %s to decode (the limit is %s)",
                  width, height, describeBytes(bytes).c_str(),
                  describeBytes(MAX_PICTURE_DECODE_BYTES).c_str());
    return text;
}

// Start-of-scan markers from here to the end. Coded data never holds the
// marker's two bytes, so each one found starts a scan.
int countScans(SDL_RWops* file)
{
    int scans = 0;
    Uint8 chunk[1 << 16];
    bool afterFF = false;
    size_t length = 0;
    while ((length = SDL_RWread(file, chunk, 1, sizeof chunk)) > 0) {
        for (size_t i = 0; i < length; ++i) {
            scans += afterFF && chunk[i] == 0xDA ? 1 : 0;
            afterFF = chunk[i] == 0xFF;
        }
    }
    return scans;
}

// Opens a regular file no larger than maxBytes and hands it to checkContent.
template <typename Check>
std::string checkFile(const char* path, Sint64 maxBytes, Check checkContent)
{
    struct stat status {};
    if (stat(path, &status) != 0) {
        return std::strerror(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return "not a regular file";
    }
    if (status.st_size > maxBytes) {
        return "it is larger than the limit of " + describeBytes(maxBytes) + " (it has " +
               std::to_string(status.st_size) + " bytes)";
    }
    FILE* stream = std::fopen(path, "rb");
    if (stream == nullptr) {
        return std::strerror(errno);
    }
    SDL_RWops* file = SDL_RWFromFP(stream, SDL_TRUE);
    if (file == nullptr) {
        std::fclose(stream);
        return SDL_GetError();
    }
    std::string problem = checkContent(file, static_cast<Sint64>(status.st_size));
    SDL_RWclose(file);
    return problem;
}

}  // namespace

std::string checkJpeg(SDL_RWops* file)
{
    if (IMG_isJPG(file) == 0) {
        return "not a JPEG";
    }
    SDL_RWseek(file, 2, RW_SEEK_SET);  // past the start-of-image marker
    while (true) {
        if (readByte(file) != 0xFF) {
            return "no JPEG frame header in it";
        }
        int marker = readByte(file);
        while (marker == 0xFF) {  // fill bytes
            marker = readByte(file);
        }
        if (marker < 0 || marker == 0xD9 || marker == 0xDA) {  // the end, or the first scan
            return "no JPEG frame header in it";
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            continue;  // markers without a segment
        }
        const int length = readBigEndian16(file);
        if (length < 2) {
            return "no JPEG frame header in it";
        }
        if (isFrameHeader(marker)) {
            std::string problem = checkFrame(file);
            // Each scan of a progressive JPEG goes over the whole picture again.
            const int scans = problem.empty() ? countScans(file) : 0;
            if (scans > MAX_PICTURE_SCANS) {
                problem = "it has " + std::to_string(scans) + " scans, more than the limit of " +
                          std::to_string(MAX_PICTURE_SCANS);
            }
            return problem;
        }
        SDL_RWseek(file, length - 2, RW_SEEK_CUR);
    }
}

std::string checkWav(SDL_RWops* file, Sint64 size)
{
    char riff[12];
    if (SDL_RWread(file, riff, sizeof riff, 1) != 1 || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return "not a WAV";
    }
    int channels = 0;
    int bits = 0;
    Uint32 rate = 0;
    // Chunks follow one another, each padded to an even length; the format
    // comes before the samples.
    char id[4];
    while (SDL_RWread(file, id, sizeof id, 1) == 1) {
        const Uint32 length = SDL_ReadLE32(file);
        const Sint64 start = SDL_RWtell(file);
        if (std::memcmp(id, "fmt ", 4) == 0 && length >= 16) {
            SDL_ReadLE16(file);  // encoding
            channels = SDL_ReadLE16(file);
            rate = SDL_ReadLE32(file);
            SDL_ReadLE32(file);  // bytes per second
            SDL_ReadLE16(file);  // block size
            bits = SDL_ReadLE16(file);
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (rate == 0) {
                return "";  // the loader refuses such a sound itself
            }
            // The fewest bits per sample (4, ADPCM) give the longest sound.
            const Sint64 bytes = std::min<Sint64>(length, size - start);
            const double seconds = static_cast<double>(bytes) * 8.0 /
                                   (std::max(bits, 4) * std::max(channels, 1)) / rate;
            if (seconds <= MAX_SOUND_SECONDS) {
                return "";
            }
            char text[96];
            std::snprintf(text, sizeof text,
                          "it would play for up to %.0f s, longer than the limit of %.0f s",
                          seconds, MAX_SOUND_SECONDS);
            return text;
        }
        SDL_RWseek(file, start + length + (length & 1), RW_SEEK_SET);
    }
    return "";  // no samples: the loader says what is missing
}

std::string checkPictureFile(const char* path)
{
    return checkFile(path, MAX_PICTURE_FILE_BYTES,
                     [](SDL_RWops* file, Sint64) { return checkJpeg(file); });
}

std::string checkSoundFile(const char* path)
{
    return checkFile(path, MAX_SOUND_FILE_BYTES, checkWav);
}
