/*
 * Builds a known JPEG and a known WAV from scratch, then writes each into a folder either intact
 * or damaged in one chosen way. writeAssets makes both contents first and calls writeAsset once
 * per file, handing it that file's own bytes and the other's. Most damaged variants patch or
 * extend the intact bytes; others are built whole from a format and a data length, or are not
 * regular files. The folder must exist, be writable and not yet hold the two names.
 */
#include "test_assets.h"

#include <SDL.h>
#include <SDL_image.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "jpeg_edits.h"
#include "jpeg_maker.h"
#include "wav_maker.h"

namespace {

// SDL_image saves to a path, so the JPEG goes through a temporary file that is gone before the
// assets are written. A save that left nothing to read shows up as empty bytes and throws.
Bytes pictureBytes(const std::string& folder)
{
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, 921, 900, 24, SDL_PIXELFORMAT_RGB24);
    const auto fill = [picture](int x, int y, int w, int h, Rgb c) {
        SDL_Rect rect{x, y, w, h};
        SDL_FillRect(picture, &rect,
                     SDL_MapRGB(picture->format, static_cast<Uint8>(c.r), static_cast<Uint8>(c.g),
                                static_cast<Uint8>(c.b)));
    };
    // 921 is odd, so the left half gets the extra column: 461 + 460.
    fill(0, 0, 461, 450, TOP_LEFT_COLOUR);
    fill(461, 0, 460, 450, TOP_RIGHT_COLOUR);
    fill(0, 450, 461, 450, BOTTOM_LEFT_COLOUR);
    fill(461, 450, 460, 450, BOTTOM_RIGHT_COLOUR);
    const std::string path = folder + "/picture.tmp";
    IMG_SaveJPG(picture, path.c_str(), 95);
    SDL_FreeSurface(picture);
    Bytes bytes = readBytes(path);
    std::remove(path.c_str());
    if (bytes.empty()) {
        throw std::runtime_error("cannot make the test picture");
    }
    return bytes;
}

// 44.1 kHz, 16-bit, stereo: the audio device's own format, so the mixer
// plays the samples unchanged.
Bytes soundBytes()
{
    Bytes samples;
    for (int i = 0; i < SOUND_FRAMES * 2; ++i) {
        putLe(samples, static_cast<std::uint16_t>(SOUND_LEVEL), 2);
    }
    // The 12-byte RIFF header, this 24-byte chunk and the 8-byte data header put the samples at
    // offset 44; the patches at offsets 32 and 40 depend on that layout.
    Bytes chunks = formatChunk({1, 2, 44100, 16, 0, {}});
    const Bytes data = wavChunk("data", samples);
    chunks.insert(chunks.end(), data.begin(), data.end());
    return wavOf(chunks);
}

std::uint32_t crc32(const Bytes& bytes, size_t from)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (size_t i = from; i < bytes.size(); ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied without a branch.
            crc = crc >> 1 ^ (0xEDB88320 & (0 - (crc & 1)));
        }
    }
    return ~crc;
}

void putBigEndian32(Bytes& out, std::uint32_t v)
{
    for (int i = 3; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i) & 0xFF));
    }
}

// A PNG signature and header that claim 65000 x 65000 RGB pixels.
Bytes pngSizeBomb()
{
    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // A PNG chunk's length counts its data alone: 4 + 4 for the sizes and 5 for the rest. Its
    // checksum also covers the type, so it starts at `chunk`, after the length.
    putBigEndian32(out, 13);
    const size_t chunk = out.size();
    out.insert(out.end(), {'I', 'H', 'D', 'R'});
    putBigEndian32(out, 65000);
    putBigEndian32(out, 65000);
    out.insert(out.end(), {8, 2, 0, 0, 0});
    putBigEndian32(out, crc32(out, chunk));
    return out;
}

// The sound with the four bytes at `at` set to the little-endian value.
Bytes withLe32(Bytes wav, size_t at, std::uint32_t value)
{
    for (size_t i = 0; i < 4; ++i) {
        // There is no bounds check: at + 4 must not exceed the size.
        wav[at + i] = static_cast<std::uint8_t>(value >> (8 * i) & 0xFF);
    }
    return wav;
}

void writeAsset(const std::string& path, AssetFile kind, const Bytes& own, const Bytes& other)
{
    switch (kind) {
    case AssetFile::missing:
        return;
    case AssetFile::good:
        return writeBytes(path, own);
    case AssetFile::empty:
        return writeBytes(path, {});
    case AssetFile::truncated:
        // In the sound, 40 bytes end just after the "data" tag, before its length.
        return writeBytes(path, Bytes(own.begin(), own.begin() + 40));
    case AssetFile::swapped:
        return writeBytes(path, other);
    case AssetFile::folder:
        mkdir(path.c_str(), 0755);
        return;
    case AssetFile::sizeBomb:
        return writeBytes(path, withSize(own, 65000, 65000));
    case AssetFile::pngSizeBomb:
        return writeBytes(path, pngSizeBomb());
    case AssetFile::fifo:
        // Created but not opened, since opening a pipe for writing would wait for a reader.
        mkfifo(path.c_str(), 0644);
        return;
    case AssetFile::devZero:
        if (symlink("/dev/zero", path.c_str()) != 0) {
            throw std::runtime_error("cannot link " + path);
        }
        return;
    case AssetFile::trailingData: {
        Bytes picture = own;
        const Bytes tail = repeated({0xFF, 0xDA, 0x00, 0x10, 0xFF, 0xD8, 0xFF, 0xC0}, 1 << 19);
        picture.insert(picture.end(), tail.begin(), tail.end());
        return writeBytes(path, picture);
    }
    case AssetFile::hiddenFrame:
        return writeBytes(path, behindStrayBytes(withSize(own, 26000, 26000)));
    case AssetFile::sparse3GiB:
        writeBytes(path, own);
        // The cast comes before the shift because 3 << 30 does not fit a 32-bit int. The picture
        // stays at the front and the added length reads as zeros.
        std::filesystem::resize_file(path, std::uintmax_t{3} << 30);
        return;
    case AssetFile::sparse4GiB:
        writeBytes(path, own);
        std::filesystem::resize_file(path, (std::uintmax_t{4} << 30) + (100 << 10));
        return;
    case AssetFile::twoFormats: {
        // U8 mono at 1000 Hz, which SDL takes, then 8 channels at 192 kHz.
        Bytes chunks = formatChunk({1, 1, 1000, 8, 0, {}});
        const Bytes second = formatChunk({1, 8, 192000, 32, 0, {}});
        const Bytes data = wavChunk("data", Bytes(4u << 20));
        chunks.insert(chunks.end(), second.begin(), second.end());
        chunks.insert(chunks.end(), data.begin(), data.end());
        return writeBytes(path, wavOf(chunks));
    }
    case AssetFile::highRateAdpcm:
        // That is 8190 blocks of 2048 bytes, each holding 4089 samples: a 4-byte header with one
        // sample, then two per byte.
        return writeBytes(path, simpleWav(imaAdpcm(1, 559240, 2048), (16u << 20) - 4096));
    case AssetFile::headerOnlyImaAdpcm:
        // One sample per 4-byte block: 12174 samples at 2 Hz last 6087 s.
        return writeBytes(path, simpleWav(imaAdpcm(1, 2, 4), 12174 * 4));
    case AssetFile::headerOnlyMsAdpcm:
        return writeBytes(path, simpleWav(msAdpcm(1, 2, 7), 12174 * 7));
    case AssetFile::headerOnlyExtensibleImaAdpcm:  // a sample a block, in its valid bits
        return writeBytes(path, simpleWav(extensible(0x11, {}, 1, 2, 4, 4, 1), 12174 * 4));
    case AssetFile::wide24BitPcm:
        return writeBytes(path, simpleWav({1, 8, 100000, 24, 1, {}}, 2u << 20));
    case AssetFile::beyondItsRiffLength:
        // Offset 4 is the RIFF length; 4 covers just the "WAVE" tag, leaving both chunks outside.
        return writeBytes(path, withLe32(simpleWav({1, 1, 8000, 8, 0, {}}, 8000 * 120), 4, 4));
    case AssetFile::claimsTooMuch:  // the data chunk's length is the last before the samples
        return writeBytes(path, withLe32(own, 40, 0xFFFFFFFF));
    case AssetFile::noBits:  // the format's bits per sample
        // These four bytes hold two fields: the block size stays 4 (two 16-bit channels) and the
        // bits become 0.
        return writeBytes(path, withLe32(own, 32, 0x00000004));
    }
}

}  // namespace

bool near(const Rgb& a, const Rgb& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

void writeAssets(const std::string& folder, AssetFile picture, AssetFile sound)
{
    // Both are made whatever the kinds, because a swapped file needs the other's bytes.
    const Bytes pictureData = pictureBytes(folder);
    const Bytes soundData = soundBytes();
    writeAsset(folder + "/fenwix.jpg", picture, pictureData, soundData);
    writeAsset(folder + "/high.wav", sound, soundData, pictureData);
}
