/*
 * Turns an encoded JPEG into a damaged or outsized one by changing its bytes, without decoding it.
 * The edits find their place by searching for a start of scan (FF DA) or by walking the segment
 * lengths to the frame header, then overwrite or insert there. They hand back a new vector and
 * leave the caller's as it was, so one edit's result can go into the next.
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
        // C4, C8 and CC lie among the frame headers' markers but start other segments.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            return i;
        }
        i += 2 + static_cast<size_t>(jpeg[i + 2] << 8 | jpeg[i + 3]);
    }
    throw std::runtime_error("no frame header");
}

Bytes withSize(Bytes jpeg, int width, int height)
{
    const size_t at = frameHeaderAt(jpeg);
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
    // Without the last two bytes, the end of image, which must stay behind the copies.
    const Bytes scan(jpeg.begin() + static_cast<std::ptrdiff_t>(last), jpeg.end() - 2);
    return insertedAt(jpeg, jpeg.size() - 2, repeated(scan, extra));
}

Bytes behindStrayBytes(const Bytes& jpeg)
{
    // The scan moves to length + 4, just where a walk from offset 2 over FF 00 lands: with a
    // length of 600 both are 604.
    const size_t length = findBytes(jpeg, {0xFF, 0xDA});  // what precedes the scan, and 2
    Bytes out{0xFF,
              0xD8,
              0xFF,
              0x00,
              static_cast<std::uint8_t>(length >> 8),
              static_cast<std::uint8_t>(length)};
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

Bytes withCodedFiller(const Bytes& jpeg, size_t bytes)
{
    const size_t scan = findBytes(jpeg, {0xFF, 0xDA});
    const size_t data = scan + 2 + static_cast<size_t>(jpeg[scan + 2] << 8 | jpeg[scan + 3]);
    return insertedAt(jpeg, data, Bytes(bytes, 0x55));
}
