// The fuzzers' first inputs, made by the tests' own makers: a JPEG of
// every coding and colour the loader knows, and a WAV of every format the
// check counts.
//     fuzz-seeds picture|sound FOLDER
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "jpeg_maker.h"
#include "wav_maker.h"

namespace {

// Creates the file or replaces one of the same name. The folder must already exist, since ofstream
// makes no directories.
void put(const std::string& folder, const std::string& name, const Bytes& bytes)
{
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The base that callers adjust before handing it to makeJpeg. Neither side is a multiple of 16, so
// with 16 x 16 blocks, as at 4:2:0, the last column and row are only partly filled: 40 is two and
// a half blocks, 24 one and a half.
JpegRecipe small(Coding coding, int components)
{
    JpegRecipe recipe;
    recipe.width = 40;
    recipe.height = 24;
    recipe.coding = coding;
    recipe.components = components;
    recipe.noise = true;
    recipe.quality = 50;
    return recipe;
}

// Leaves 39 files: nine for each of the four codings, then three special cases.
void pictures(const std::string& folder)
{
    const struct {
        const char* name;
        Coding coding;
    } codings[] = {{"baseline", Coding::baseline},
                   {"progressive", Coding::progressive},
                   {"arithmetic", Coding::arithmetic},
                   {"arithmetic-sequential", Coding::arithmeticSequential}};
    for (const auto& c : codings) {
        for (const int components : {1, 3, 4}) {
            put(folder, std::string(c.name) + "-" + std::to_string(components) + ".jpg",
                makeJpeg(small(c.coding, components)));
        }
        // Colour at 4:2:0 and 4:4:4, whole, without its end marker, and cut
        // in the middle of its data.
        for (const bool full : {false, true}) {
            JpegRecipe recipe = small(c.coding, 3);
            recipe.fullChroma = full;
            // Multiples of 16 fill whole blocks at both samplings: 4 x 3 blocks of 16 at 4:2:0, 8
            // x 6 blocks of 8 at 4:4:4.
            recipe.width = 64;
            recipe.height = 48;
            const Bytes whole = makeJpeg(recipe);
            const std::string name = std::string(c.name) + (full ? "-444" : "-420");
            put(folder, name + ".jpg", whole);
            // The end marker is the last two bytes, FF D9.
            put(folder, name + "-without-its-end.jpg", Bytes(whole.begin(), whole.end() - 2));
            put(folder, name + "-cut.jpg",
                Bytes(whole.begin(),
                      whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)));
        }
    }
    JpegRecipe ycck = small(Coding::baseline, 4);
    ycck.ycck = true;
    put(folder, "ycck.jpg", makeJpeg(ycck));
    JpegRecipe plainCmyk = small(Coding::progressive, 4);
    plainCmyk.adobe = false;
    put(folder, "cmyk-without-adobe.jpg", makeJpeg(plainCmyk));
    JpegRecipe restarts = small(Coding::baseline, 3);
    restarts.restarts = true;
    restarts.fullChroma = true;
    put(folder, "restarts-444.jpg", makeJpeg(restarts));
}

void sounds(const std::string& folder)
{
    for (const std::uint16_t bits :
         {std::uint16_t{8}, std::uint16_t{16}, std::uint16_t{24}, std::uint16_t{32}}) {
        // Multiplied before it is divided, so the length is exact: at 24 bits, 64 * 24 / 8 = 192
        // bytes, 64 samples of three bytes.
        put(folder, "pcm-" + std::to_string(bits) + ".wav",
            simpleWav({1, 2, 8000, bits, 0, {}}, 64U * bits / 8));
    }
    put(folder, "float.wav", simpleWav({3, 1, 8000, 32, 0, {}}, 64));
    put(folder, "mulaw.wav", simpleWav({7, 1, 8000, 8, 0, {}}, 64));
    // Two whole blocks of data, as for the IMA file below.
    put(folder, "ms-adpcm.wav", simpleWav(msAdpcm(2, 8000, 512), 1024));
    put(folder, "ima-adpcm.wav", simpleWav(imaAdpcm(1, 8000, 256), 512));
    const WavFormat extensiblePcm = extensible(1, {}, 1, 8000, 16, 2, 16);
    put(folder, "extensible-pcm.wav", simpleWav(extensiblePcm, 64));
    // Blocks that hold only their header, of each kind of ADPCM.
    put(folder, "ima-adpcm-header-only.wav", simpleWav(imaAdpcm(1, 2, 4), 64));
    put(folder, "ima-adpcm-header-only-stereo.wav", simpleWav(imaAdpcm(2, 2, 8), 64));
    // An MS ADPCM block header takes 7 bytes a channel, so 70 bytes are ten whole mono blocks, or
    // five stereo ones of 14.
    put(folder, "ms-adpcm-header-only.wav", simpleWav(msAdpcm(1, 2, 7), 70));
    put(folder, "ms-adpcm-header-only-stereo.wav", simpleWav(msAdpcm(2, 2, 14), 70));
    // Each shape of the extensible header: each encoding SDL reads in it,
    // the samples per block of IMA ADPCM in its valid bits, and a header
    // cut where its GUID starts.
    const struct {
        const char* name;
        std::uint16_t code;
        std::uint16_t bits;
        std::uint16_t blockAlign;
        // For ADPCM, this field holds samples per block. IMA in 256 bytes: one sample in the
        // 4-byte header, two in each of the other 252 bytes, 505. MS: two in the 7-byte header,
        // then 249 * 2, 500.
        std::uint16_t validBits;
    } shapes[] = {{"pcm-24", 1, 24, 3, 24},
                  {"float", 3, 32, 4, 32},
                  {"alaw", 6, 8, 1, 8},
                  {"mulaw", 7, 8, 1, 8},
                  {"ms-adpcm", 2, 4, 256, 500},
                  {"ima-adpcm", 0x11, 4, 256, 505},
                  {"ima-adpcm-header-only", 0x11, 4, 4, 1}};
    for (const auto& shape : shapes) {
        // The prefix keeps these from overwriting the plain files, such as float.wav. With 64
        // bytes of data, the shapes with 256-byte blocks get only part of one.
        put(folder, std::string("extensible-") + shape.name + ".wav",
            simpleWav(
                extensible(shape.code, {}, 1, 8000, shape.bits, shape.blockAlign, shape.validBits),
                64));
    }
    Bytes cut = formatChunk(extensiblePcm);
    // Keeps the 8-byte chunk header and 26 bytes of body: 24 up to the GUID, then its first two,
    // which carry the format code.
    cut.resize(8 + 26);
    // The chunk's size is little-endian and was below 256, so changing its low byte is enough to
    // match the shortened body.
    cut[4] = 26;
    const Bytes none = wavChunk("data", {});
    cut.insert(cut.end(), none.begin(), none.end());
    put(folder, "extensible-cut-at-its-guid.wav", wavOf(cut));
}

}  // namespace

int main(int argc, char* argv[])
{
    // Any other argument count gives an empty kind, which matches neither branch, so argv[2] is
    // read only when it exists.
    const std::string kind = argc == 3 ? argv[1] : "";
    if (kind == "picture") {
        pictures(argv[2]);
    } else if (kind == "sound") {
        sounds(argv[2]);
    } else {
        std::fputs("usage: fuzz-seeds picture|sound FOLDER\n", stderr);
        return 2;
    }
    return 0;
}
