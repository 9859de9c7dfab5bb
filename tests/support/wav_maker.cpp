/*
 * Builds WAV files from the inside out: numbers become little-endian bytes, bytes become chunks,
 * and chunks are joined behind a RIFF header. The format makers fill in only a WavFormat, whose
 * extension formatChunk later writes after the common fields. Lengths are taken from the real
 * bytes, except where a caller claims another for a chunk, so a file can be wrong in that one
 * place and consistent elsewhere.
 */
#include "wav_maker.h"

void putLe(Bytes& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        // Lowest byte first, and bits beyond `bytes` are dropped: 0x1234 in 2 bytes gives 34 12.
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

Bytes wavChunk(const std::string& id, const Bytes& body, std::int64_t claimed)
{
    Bytes out(id.begin(), id.end());
    putLe(
        out,
        static_cast<std::uint32_t>(claimed >= 0 ? claimed : static_cast<std::int64_t>(body.size())),
        4);
    out.insert(out.end(), body.begin(), body.end());
    // The pad is not counted in the chunk's length. A claimed length, even 0, leaves it out, so
    // the chunk ends with its body.
    if (body.size() % 2 != 0 && claimed < 0) {
        out.push_back(0);
    }
    return out;
}

Bytes formatChunk(const WavFormat& format)
{
    // Bits are rounded up to whole bytes: 2 channels of 16 bits make 4 bytes a frame, and at 44100
    // frames a second the byte rate below is 176400.
    const auto frameBytes = static_cast<std::uint16_t>(format.channels * ((format.bits + 7) / 8));
    const std::uint16_t blockAlign = format.blockAlign != 0 ? format.blockAlign : frameBytes;
    Bytes body;
    putLe(body, format.encoding, 2);
    putLe(body, format.channels, 2);
    putLe(body, format.rate, 4);
    putLe(body, format.rate * blockAlign, 4);
    putLe(body, blockAlign, 2);
    putLe(body, format.bits, 2);
    // Without an extension its size field is left out too, which keeps the plain format at 16
    // bytes.
    if (!format.extension.empty()) {
        putLe(body, static_cast<std::uint32_t>(format.extension.size()), 2);
        body.insert(body.end(), format.extension.begin(), format.extension.end());
    }
    return wavChunk("fmt ", body);
}

Bytes wavOf(const Bytes& chunks)
{
    Bytes out{'R', 'I', 'F', 'F'};
    // Counts "WAVE" and the chunks, but not "RIFF" or this field: the file is 8 bytes longer than
    // it says.
    putLe(out, static_cast<std::uint32_t>(chunks.size() + 4), 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E'});
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}

Bytes simpleWav(const WavFormat& format, std::uint32_t bytes, std::int64_t claimed)
{
    Bytes chunks = wavChunk("LIST", {'a', 'b', 'c'});  // odd: padded to 4
    const Bytes fmt = formatChunk(format);
    chunks.insert(chunks.end(), fmt.begin(), fmt.end());
    const Bytes data = wavChunk("data", Bytes(bytes), claimed);
    chunks.insert(chunks.end(), data.begin(), data.end());
    return wavOf(chunks);
}

WavFormat msAdpcm(std::uint16_t channels, std::uint32_t rate, std::uint16_t blockAlign)
{
    WavFormat format{2, channels, rate, 4, blockAlign, {}};
    // Each channel's 7-byte block header already holds two samples, and the rest are 4 bits each:
    // 256 bytes of mono give 249 * 2 + 2 = 500.
    const auto perBlock =
        static_cast<std::uint32_t>((blockAlign - 7 * channels) * 8 / (4 * channels) + 2);
    putLe(format.extension, perBlock, 2);
    putLe(format.extension, 7, 2);
    const int coefficients[7][2] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                                    {240, 0}, {460, -208}, {392, -232}};
    for (const auto& pair : coefficients) {
        putLe(format.extension, static_cast<std::uint32_t>(pair[0]), 2);
        // Negative coefficients keep their two's complement in the low 16 bits: -256 is written as
        // 00 FF.
        putLe(format.extension, static_cast<std::uint32_t>(pair[1]), 2);
    }
    return format;
}

WavFormat extensible(std::uint16_t code, Bytes guidTail, std::uint16_t channels, std::uint32_t rate,
                     std::uint16_t bits, std::uint16_t blockAlign, std::uint16_t validBits)
{
    WavFormat format{0xFFFE, channels, rate, bits, blockAlign, {}};
    putLe(format.extension, validBits, 2);
    putLe(format.extension, 4, 4);  // the channel mask: front centre
    // The code is the GUID's first two bytes, so a tail must bring the other 14 for the extension
    // to have its usual 22 bytes.
    putLe(format.extension, code, 2);
    if (guidTail.empty()) {
        guidTail = {0, 0, 0, 0, 16, 0, 128, 0, 0, 170, 0, 56, 155, 113};
    }
    format.extension.insert(format.extension.end(), guidTail.begin(), guidTail.end());
    return format;
}

WavFormat imaAdpcm(std::uint16_t channels, std::uint32_t rate, std::uint16_t blockAlign)
{
    WavFormat format{0x11, channels, rate, 4, blockAlign, {}};
    // Here the header takes 4 bytes a channel and holds one sample: a 256-byte block gives 505 in
    // mono and 249 in stereo.
    putLe(format.extension,
          static_cast<std::uint32_t>((blockAlign - 4 * channels) * 8 / (4 * channels) + 1), 2);
    return format;
}
