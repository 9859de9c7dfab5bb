// Edits to the bytes of a JPEG, for the hostile files of the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "bytes.h"

// Where the bytes are, from `from` on, or the JPEG's size.
size_t findBytes(const Bytes& jpeg, std::initializer_list<std::uint8_t> bytes, size_t from = 0);
// Where its frame header's marker is (it throws when there is none).
size_t frameHeaderAt(const Bytes& jpeg);
Bytes withSize(Bytes jpeg, int width, int height);
Bytes insertedAt(Bytes jpeg, size_t at, const Bytes& bytes);
Bytes repeated(const Bytes& bytes, int times);
// The last scan (from its tables on) given `extra` more times, as a file
// can: libjpeg only warns of a scan that repeats.
Bytes withRepeatedLastScan(const Bytes& jpeg, int extra);
// FF 00 and a length, then the JPEG's segments: a walk that takes FF 00
// for a segment skips to the first scan, where libjpeg takes FF 00 and the
// length for stray bytes and reads the frame header behind them.
Bytes behindStrayBytes(const Bytes& jpeg);
// The JPEG up to the end of its `count`-th scan's coded data, where the
// next marker starts: a file cut short between two scans, with no end.
Bytes firstScans(const Bytes& jpeg, int count);
// A comment inserted before the first `marker` at or after `from`, so
// long that the marker's segment starts at `at`.
Bytes withMarkerAt(const Bytes& jpeg, std::uint8_t marker, size_t at, size_t from = 2);
// Filler bytes at the start of the first scan's coded data.
Bytes withCodedFiller(const Bytes& jpeg, size_t bytes);
