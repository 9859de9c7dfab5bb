/*
 * Alters a finished JPEG byte by byte, without decoding or compressing it again. The edits find
 * their place by searching for a marker's two bytes or by walking the segments' lengths, and
 * return a changed copy, so the caller's bytes stay as they were. An insertion shifts all that
 * follows it, so an offset holds only for the bytes it was found in. A search without a match
 * gives the JPEG's size, which callers must tell from a real place.
 */
#include "jpeg_edits.h"

#include <algorithm>
#include <stdexcept>

size_t findBytes(const Bytes& jpeg, std::initializer_list<std::uint8_t> bytes, size_t from)
{
    return static_cast<size_t>(std::search(jpeg.begin() + static_cast<std::ptrdiff_t>(from),
                                           jpeg.end(), bytes.begin(), bytes.end()) -
                               jpeg.begin());
}

size_t frameHeaderAt(const Bytes& jpeg)
{
    for (size_t i = 2; i + 4 < jpeg.size();) {  // segments from the first
        const int marker = jpeg[i + 1];
        // C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning) lie in the frame
        // headers' range without being any.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            return i;
        }
        // The length counts its own two bytes but not the marker's: a segment at 2 of length 16 is
        // followed by one at 20.
        i += 2 + static_cast<size_t>(jpeg[i + 2] << 8 | jpeg[i + 3]);
    }
    throw std::runtime_error("no frame header");
}

Bytes withSize(Bytes jpeg, int width, int height)
{
    const size_t at = frameHeaderAt(jpeg);
    // Marker, length and precision take the first five bytes; height and width follow, high byte
    // first. A height of 300 is stored as 01 2C, and bits above the low 16 are dropped.
    jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
    jpeg[at + 6] = static_cast<std::uint8_t>(height);
    jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
    jpeg[at + 8] = static_cast<std::uint8_t>(width);
    return jpeg;
}

Bytes insertedAt(Bytes jpeg, size_t at, const Bytes& bytes)
{
    jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin(), bytes.end());
    return jpeg;
}

Bytes repeated(const Bytes& bytes, int times)
{
    Bytes out;
    for (int n = 0; n < times; ++n) {
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

Bytes withRepeatedLastScan(const Bytes& jpeg, int extra)
{
    size_t last = findBytes(jpeg, {0xFF, 0xDA});
    for (size_t at = last; at < jpeg.size(); at = findBytes(jpeg, {0xFF, 0xDA}, at + 2)) {
        last = at;
    }
    // Stops before the two-byte end marker, so that the copies go in ahead of it. The JPEG must
    // hold a scan and end with that marker.
    const Bytes scan(jpeg.begin() + static_cast<std::ptrdiff_t>(last), jpeg.end() - 2);
    return insertedAt(jpeg, jpeg.size() - 2, repeated(scan, extra));
}

Bytes behindStrayBytes(const Bytes& jpeg)
{
    const size_t length = findBytes(jpeg, {0xFF, 0xDA});  // what precedes the scan, and 2
    Bytes out{0xFF,
              0xD8,
              0xFF,
              0x00,
              static_cast<std::uint8_t>(length >> 8),
              static_cast<std::uint8_t>(length)};
    // A scan at 600 moves to 604, where a walk from the FF 00 at 2 lands: 2 + 2 + 600.
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

Bytes withCodedFiller(const Bytes& jpeg, size_t bytes)
{
    const size_t scan = findBytes(jpeg, {0xFF, 0xDA});
    const size_t data = scan + 2 + static_cast<size_t>(jpeg[scan + 2] << 8 | jpeg[scan + 3]);
    // 0x55 is no FF, so the filler needs no stuffing and cannot form a marker.
    return insertedAt(jpeg, data, Bytes(bytes, 0x55));
}

Bytes firstScans(const Bytes& jpeg, int count)
{
    size_t scan = findBytes(jpeg, {0xFF, 0xDA});
    for (int n = 1; n < count; ++n) {
        scan = findBytes(jpeg, {0xFF, 0xDA}, scan + 2);
    }
    if (scan >= jpeg.size()) {
        throw std::runtime_error("fewer scans than asked");
    }
    // Coded data stuffs every FF it holds (FF 00) and marks its restarts
    // (FF D0 to FF D7): any other marker ends it.
    size_t at = scan + 2 + static_cast<size_t>(jpeg[scan + 2] << 8 | jpeg[scan + 3]);
    while (at + 1 < jpeg.size() &&
           !(jpeg[at] == 0xFF && jpeg[at + 1] != 0 && jpeg[at + 1] != 0xFF &&
             (jpeg[at + 1] < 0xD0 || jpeg[at + 1] > 0xD7))) {
        ++at;
    }
    return {jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(at)};
}

Bytes withMarkerAt(const Bytes& jpeg, std::uint8_t marker, size_t at, size_t from)
{
    const size_t found = findBytes(jpeg, {0xFF, marker}, from);
    // This wraps round when `at` is too small, but the check below throws before it is used. With
    // the marker at 20 and `at` 1000, it is 978 and the comment fills 980 bytes.
    const size_t length = at - found - 2;  // the comment's, its two length bytes included
    if (found >= jpeg.size() || at < found + 4 || length > 0xFFFF) {
        throw std::runtime_error("the marker cannot be moved there");
    }
    Bytes comment(length + 2, 'x');
    comment[0] = 0xFF;
    comment[1] = 0xFE;
    comment[2] = static_cast<std::uint8_t>(length >> 8);
    comment[3] = static_cast<std::uint8_t>(length);
    return insertedAt(jpeg, found, comment);
}
