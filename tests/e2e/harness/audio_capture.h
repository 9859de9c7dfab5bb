// The program's sound, as its audio device was given it: SDL's disk audio
// driver writes every sample to a file, read back here as playings of the
// test sound.
#pragma once

#include <string>
#include <vector>

#include "process.h"

struct Heard {
    double playings = 0;  // total signal divided by that of one playing
    int peak = 0;         // most playings heard at the same moment
    int separate = 0;     // stretches of sound with silence between them
    int clipped = 0;      // samples at full scale
};

class AudioCapture {
public:
    // The samples go into a file in `folder`, which the program must be
    // able to write.
    explicit AudioCapture(const std::string& folder) : file_(folder + "/audio.raw") {}

    // What the program's environment gets for it.
    std::vector<std::string> environment() const
    {
        return {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + file_};
    }
    Heard heard() const;  // best read after the program has ended
    // Waits until the audio device has been given at least this many
    // playings (the audio thread can lag behind on a busy machine).
    void waitForSound(double playings, milliseconds deadline) const;

private:
    std::string file_;
};
