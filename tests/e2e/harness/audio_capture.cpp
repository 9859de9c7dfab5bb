/*
 * Turns the raw sample file into figures a test can check. heard() rereads the whole file and
 * measures it in one pass, and waitForSound() polls heard() until enough signal has arrived or
 * time runs out.
 */
#include "audio_capture.h"

#include <algorithm>
#include <cstdint>

#include "test_assets.h"

void AudioCapture::waitForSound(double playings, milliseconds deadline) const
{
    const auto end = Clock::now() + deadline;
    // Running out of time is not reported, so the caller has to judge heard() itself.
    while (heard().playings < playings - 0.01 && Clock::now() < end) {
        pause(milliseconds(20));
    }
}

Heard AudioCapture::heard() const
{
    const std::string raw = readText(file_);
    Heard result;
    double total = 0;
    int peak = 0;
    // Starts past the 100-frame gap, so a sound at the very start still counts as a stretch.
    int quietFrames = 1000;
    const size_t frames = raw.size() / 4;
    for (size_t i = 0; i < frames; ++i) {
        // Left channel of each 16-bit little-endian stereo frame.
        const auto low = static_cast<unsigned char>(raw[i * 4]);
        const auto high = static_cast<unsigned char>(raw[i * 4 + 1]);
        const int sample = static_cast<int16_t>(static_cast<uint16_t>(low | high << 8));
        total += sample;
        peak = std::max(peak, sample);
        if (sample >= 32767 || sample <= -32768) {
            ++result.clipped;
        }
        if (sample == 0) {
            ++quietFrames;
        } else {
            if (quietFrames >= 100) {
                ++result.separate;
            }
            quietFrames = 0;
        }
    }
    result.playings = total / (static_cast<double>(SOUND_LEVEL) * SOUND_FRAMES);
    // Adding half a level rounds to the nearest whole playing.
    result.peak = (peak + SOUND_LEVEL / 2) / SOUND_LEVEL;
    return result;
}
