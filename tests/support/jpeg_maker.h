// JPEGs made to measure for the tests: any size, colour or grey, baseline,
// progressive or arithmetic-coded, with as many scans as asked, of noise
// (the most coded data a picture can have) or of smooth colour.
#pragma once

#include <cstdint>
#include <vector>

enum class Coding {
    baseline,
    progressive,           // the encoder's own scans, or `scans` of them
    arithmetic,            // progressive and arithmetic-coded
    arithmeticSequential,  // one scan, arithmetic-coded (cjpeg -arithmetic)
};

struct JpegRecipe {
    int width = 640;
    int height = 480;
    int components = 3;       // 1 grey, 3 colour, 4 CMYK
    bool fullChroma = false;  // colour at 4:4:4 instead of 4:2:0
    Coding coding = Coding::baseline;
    int scans = 0;  // for progressive codings: 0 for the encoder's own
    bool noise = false;
    bool restarts = false;  // a restart marker after every row of blocks
    int quality = 90;
    // Every pixel this colour (as many values as components), when given.
    std::vector<std::uint8_t> solid;
    // For CMYK: coded as YCCK; without Adobe's marker.
    bool ycck = false;
    bool adobe = true;
};

std::vector<std::uint8_t> makeJpeg(const JpegRecipe& recipe);
