// The sound's check, and SDL's load of what it lets through: whatever it
// lets through, SDL decodes to no more than the limits, or this is a
// finding.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sound_loader.h"

// libFuzzer calls it by this name.
extern "C" int LLVMFuzzerTestOneInput(  // NOLINT(readability-identifier-naming)
    const std::uint8_t* data, std::size_t size)
{
    if (static_cast<Sint64>(size) > MAX_SOUND_FILE_BYTES) {
        return 0;  // refused before it is read
    }
    std::vector<Uint8> wav(data, data + size);
    if (!checkSound(wav).empty()) {
        return 0;
    }
    SDL_AudioSpec spec{};
    Uint8* samples = nullptr;
    Uint32 length = 0;
    if (SDL_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1, &spec,
                       &samples, &length) == nullptr) {
        return 0;  // refused by SDL, in its words
    }
    SDL_FreeWAV(samples);
    const double frames =
        static_cast<double>(length) / (SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels);
    if (frames / spec.freq > MAX_SOUND_SECONDS ||
        frames * spec.channels > static_cast<double>(MAX_SOUND_SAMPLES)) {
        std::fprintf(stderr,
                     "sound-fuzzer: let through, SDL decodes %.0f frames of %d channels at %d Hz\n",
                     frames, spec.channels, spec.freq);
        std::abort();
    }
    return 0;
}
