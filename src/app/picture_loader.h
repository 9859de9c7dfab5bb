// The picture, decoded by libjpeg (the decoder SDL_image uses for JPEGs)
// straight from the opened file into the sprite's surface, within limits
// that hold on any machine: memory judged from the header before anything
// is allocated, a count of scans checked before each scan, and a deadline,
// checked as decoding goes, after which the picture is shown as far as it
// got.
#pragma once

#include <SDL.h>

#include <string>

#include "asset_file.h"
#include "messages.h"
#include "platform.h"

// Every byte of the file up to the picture's end may have to be read.
constexpr Sint64 MAX_PICTURE_FILE_BYTES = Sint64{64} << 20;
// Decoding takes the decoded pixels (3 bytes each, 4 for CMYK) plus the
// coefficients (2 bytes per sample) that a progressive or multi-scan JPEG
// keeps for the whole picture. A 6000 x 4000 photo needs at most 206 MiB.
constexpr Sint64 MAX_PICTURE_DECODE_BYTES = Sint64{224} << 20;
// Each scan goes over the whole picture again (ordinary progressive JPEGs
// have about ten).
constexpr int MAX_PICTURE_SCANS = 32;
// Reads go to the file in blocks of this size; libjpeg skips by seeking.
constexpr Sint64 PICTURE_READ_BYTES = Sint64{64} << 10;
// Decoding asks whether the time is up (DecodeBudget, the time the
// program gives the reading of both files and the decoding of the
// picture): before each block it reads from the file, between rows
// (libjpeg's rows of blocks, and each row of pixels asked of it), and
// before each scan it absorbs. Once the time is up it stays up: the file
// ends there for libjpeg (at once in the header, else where no marker's
// segment is under way), and no more rows are asked of it.

struct DecodedPicture {
    SDL_Surface* surface = nullptr;  // the caller's to free; null when refused
    Problem problem;                 // then why (with libjpeg's words where it has them)
    bool cut = false;                // the time was up first: decoded as far as it got
};

// Decodes the part of the picture that the sprite shows (its top-left
// corner) and nothing more, as RGB whatever the JPEG's colour space. Rows
// that the file's data or the time did not reach are PICTURE_UNREACHED.
DecodedPicture decodePicture(PlatformFile& file, DecodeBudget budget = {});

constexpr Uint8 PICTURE_UNREACHED = 128;  // grey
