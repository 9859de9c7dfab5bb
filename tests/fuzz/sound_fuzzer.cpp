// The sound's check, and the load of what it lets through as the program
// loads it (SDL's WAV loader through the mixer, which converts it to its
// own format): whatever SDL hands the mixer is what the check counted, to
// the frame, and within the limits, or this is a finding.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sound_loader.h"

namespace {

[[noreturn]] void finding(const char* what, const SoundShape& shape, bool decoded, Sint64 frames,
                          const SDL_AudioSpec& spec)
{
    std::fprintf(stderr,
                 "sound-fuzzer: %s: the check counts %s%lld frames of %d channels at %u Hz, "
                 "%d bytes a sample; SDL %s%lld frames of %d channels at %d Hz (%s)\n",
                 what, shape.decodable ? "" : "a refusal, ", static_cast<long long>(shape.frames),
                 shape.channels, shape.rate, shape.sampleBytes, decoded ? "decodes " : "refuses, ",
                 static_cast<long long>(frames), spec.channels, spec.freq,
                 decoded ? "" : SDL_GetError());
    std::abort();
}

}  // namespace

// libFuzzer calls them by these names.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)  // NOLINT
{
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_AUDIO) != 0 || openMixer() != 0) {
        std::fprintf(stderr, "sound-fuzzer: no mixer on SDL's dummy audio: %s\n", SDL_GetError());
        std::abort();
    }
    pinSdlWaveSettings();
    return 0;
}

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
    const SoundShape shape = soundShape(wav);
    SDL_AudioSpec spec{};
    Uint8* samples = nullptr;
    Uint32 length = 0;
    const bool decoded =
        SDL_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1, &spec,
                       &samples, &length) != nullptr;
    Sint64 frames = 0;
    if (decoded) {
        SDL_FreeWAV(samples);
        frames = Sint64{length} / (SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels);
    }
    // SDL may still refuse what its headers allow, for what is in its
    // blocks (an MS ADPCM block's coefficient out of range, say): the
    // check's count is then what it would have decoded.
    if ((decoded && !shape.decodable) ||
        (decoded && (frames != shape.frames || spec.channels != shape.channels ||
                     static_cast<Uint32>(spec.freq) != shape.rate ||
                     SDL_AUDIO_BITSIZE(spec.format) / 8 != shape.sampleBytes))) {
        finding("counted otherwise", shape, decoded, frames, spec);
    }
    if (decoded && (static_cast<double>(frames) / spec.freq > MAX_SOUND_SECONDS ||
                    frames * spec.channels > MAX_SOUND_SAMPLES)) {
        finding("let through beyond the limits", shape, decoded, frames, spec);
    }
    // As the program loads it.
    Mix_FreeChunk(Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1));
    return 0;
}
