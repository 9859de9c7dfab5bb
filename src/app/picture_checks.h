// What the decoder would make of a picture, read by the decoder's own
// library (libjpeg, which SDL_image decodes JPEGs with) before it is
// decoded, and the limits that keep decoding it within the program's
// memory and the user's patience.
#pragma once

#include <SDL.h>

#include <string>

// Decoding takes the decoded pixels (3 bytes each, 4 for CMYK) plus the
// coefficients (2 bytes per sample) that a progressive or multi-scan JPEG
// keeps for the whole picture. A 6000 x 4000 photo needs at most 206 MiB.
constexpr Sint64 MAX_PICTURE_DECODE_BYTES = Sint64{224} << 20;
// Every byte of the file up to the picture's end is read and decoded.
constexpr Sint64 MAX_PICTURE_FILE_BYTES = Sint64{64} << 20;
// Each scan goes over the whole picture again (ordinary progressive JPEGs
// have about ten).
constexpr int MAX_PICTURE_SCANS = 32;
// The estimated decoding time on a development machine, in seconds (see
// estimateDecodeSeconds), so that the first frame comes within a second.
constexpr double MAX_PICTURE_DECODE_SECONDS = 0.6;

struct PictureFacts {
    std::string problem;  // why the decoder refuses it, in libjpeg's words
    int width = 0;
    int height = 0;
    int components = 0;
    bool progressive = false;
    bool arithmetic = false;
    int scans = 0;
    // Blocks gone over, summed over the scans; a scan that refines AC
    // coefficients counts each block once for each coefficient of its band.
    Sint64 scanWork = 0;
    Sint64 codedBytes = 0;  // from the first scan to the end of the picture
    Sint64 decodeBytes = 0;
};

// Reads the frame header with libjpeg, then walks the markers as libjpeg
// does up to the end-of-image marker; what follows it is not the picture's.
PictureFacts readPictureFacts(SDL_RWops* file);

// Decoding time from what decoding does: every pixel is converted once,
// every coded byte is decoded, arithmetic coding costing several times
// Huffman coding, and every scan goes over its components' blocks.
double estimateDecodeSeconds(const PictureFacts& facts);

// Why the picture must not be decoded, or an empty string.
std::string checkPicture(SDL_RWops* file);
