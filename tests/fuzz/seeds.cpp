// The fuzzers' first inputs, made by the tests' own makers: a JPEG of
// every coding and colour the loader knows, and a WAV of every format the
// check counts.
//     fuzz-seeds picture|sound FOLDER
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "jpeg_maker.h"
#include "wav_maker.h"

namespace {

void put(const std::string& folder, const std::string& name, const Bytes& bytes)
{
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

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
        put(folder, "pcm-" + std::to_string(bits) + ".wav",
            simpleWav({1, 2, 8000, bits, 0, {}}, 64U * bits / 8));
    }
    put(folder, "float.wav", simpleWav({3, 1, 8000, 32, 0, {}}, 64));
    put(folder, "mulaw.wav", simpleWav({7, 1, 8000, 8, 0, {}}, 64));
    put(folder, "ms-adpcm.wav", simpleWav(msAdpcm(2, 8000, 512), 1024));
    put(folder, "ima-adpcm.wav", simpleWav(imaAdpcm(1, 8000, 256), 512));
    WavFormat extensible{0xFFFE, 1, 8000, 16, 2, {}};
    putLe(extensible.extension, 16, 2);
    putLe(extensible.extension, 4, 4);
    putLe(extensible.extension, 1, 2);
    for (const int byte : {0, 0, 0, 0, 16, 0, 128, 0, 0, 170, 0, 56, 155, 113}) {
        extensible.extension.push_back(static_cast<std::uint8_t>(byte));
    }
    put(folder, "extensible-pcm.wav", simpleWav(extensible, 64));
}

}  // namespace

int main(int argc, char* argv[])
{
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
