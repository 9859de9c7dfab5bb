#include "app/sound_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/asset_file.h"

std::string checkSound(SDL_RWops* file)
{
    const Sint64 size = SDL_RWsize(file);
    char riff[12];
    SDL_RWseek(file, 0, RW_SEEK_SET);
    if (SDL_RWread(file, riff, sizeof riff, 1) != 1 || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return "not a WAV";
    }
    int channels = -1;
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
            if (channels < 0) {
                return "";  // no format before the samples: the loader says so
            }
            if (channels == 0 || rate == 0 || bits == 0) {
                char text[96];
                std::snprintf(text, sizeof text,
                              "its header is invalid (%d channels, %u Hz, %d bits per sample)",
                              channels, static_cast<unsigned>(rate), bits);
                return text;
            }
            const Sint64 held = std::max<Sint64>(0, size - start);
            if (length > held) {
                replaceLe32(file, start - 4, static_cast<Uint32>(held));
            }
            // The fewest bits per sample (4, ADPCM) give the longest sound.
            const double seconds = static_cast<double>(std::min<Sint64>(length, held)) * 8.0 /
                                   (std::max(bits, 4) * channels) / rate;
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
