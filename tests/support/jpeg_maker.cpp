/*
 * Draws a picture row by row and has libjpeg compress it into memory, following the recipe. The
 * settings build on one another: the colour space comes first, then libjpeg's defaults, then the
 * recipe's departures from them, and all must be in place before compression starts. A progressive
 * recipe may replace libjpeg's scans with a script built here. The noise comes from a fixed seed,
 * so a recipe gives the same picture on every run.
 */
#include "jpeg_maker.h"

#include <cstdio>
// jpeglib.h needs size_t and FILE before it.
#include <jpeglib.h>

#include <cstdlib>
#include <random>
#include <stdexcept>

namespace {

// A progressive script of exactly `count` scans (at least 2 per component, at most 11
// plus one for DC): DC, then each component's AC band in one first scan
// and successive-approximation refinements, spread over the components.
std::vector<jpeg_scan_info> scanScript(int components, int count)
{
    std::vector<jpeg_scan_info> script;
    jpeg_scan_info dc{};
    dc.comps_in_scan = components;
    for (int c = 0; c < components; ++c) {
        dc.component_index[c] = c;
    }
    script.push_back(dc);  // Ss = Se = 0, Ah = Al = 0
    // Scans left over by the division go to the first components: 12 scans of 3 components leave
    // 11 after DC, shared out as 4, 4 and 3.
    const int perComponent = (count - 1) / components;
    int extra = (count - 1) % components;
    for (int c = 0; c < components; ++c) {
        const int scans = perComponent + (extra-- > 0 ? 1 : 0);
        // One first scan at point transform scans - 1, then refinements down to 0.
        const int first = scans - 1;
        jpeg_scan_info ac{};
        ac.comps_in_scan = 1;
        ac.component_index[0] = c;
        ac.Ss = 1;
        ac.Se = 63;
        ac.Ah = 0;
        ac.Al = first;
        script.push_back(ac);
        // Each refinement adds one bit, so its Ah must equal the Al of the scan before. Three
        // scans have (Ah, Al) of (0, 2), (2, 1) and (1, 0).
        for (int al = first - 1; al >= 0; --al) {
            ac.Ah = al + 1;
            ac.Al = al;
            script.push_back(ac);
        }
    }
    return script;
}

}  // namespace

std::vector<std::uint8_t> makeJpeg(const JpegRecipe& recipe)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    // Set before the compressor is created, since creation itself reports errors through it. The
    // standard handler ends the process on a fatal error.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates one itself; the pointer and size are final only after
    // jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(recipe.width);
    cinfo.image_height = static_cast<JDIMENSION>(recipe.height);
    cinfo.input_components = recipe.components;
    cinfo.in_color_space = recipe.components == 1   ? JCS_GRAYSCALE
                           : recipe.components == 4 ? JCS_CMYK
                                                    : JCS_RGB;
    // Picks the coded colour space from in_color_space, so that has to be set already; it would
    // also overwrite any setting made earlier.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, recipe.quality, TRUE);
    if (recipe.ycck) {
        jpeg_set_colorspace(&cinfo, JCS_YCCK);
    }
    // Comes after the colour space is chosen, as that choice sets the flag again. The recipe can
    // only turn the marker off, not force it on.
    cinfo.write_Adobe_marker = recipe.adobe ? cinfo.write_Adobe_marker : FALSE;
    if (recipe.fullChroma) {
        // By default luma is sampled 2x2 against chroma's 1x1; lowering luma to 1x1 makes them
        // equal.
        cinfo.comp_info[0].h_samp_factor = 1;
        cinfo.comp_info[0].v_samp_factor = 1;
    }
    cinfo.restart_in_rows = recipe.restarts ? 1 : 0;
    // Declared out here because cinfo.scan_info points into it until compression finishes.
    std::vector<jpeg_scan_info> script;
    if (recipe.coding == Coding::arithmeticSequential) {
        cinfo.arith_code = TRUE;
    } else if (recipe.coding != Coding::baseline) {
        jpeg_simple_progression(&cinfo);
        cinfo.arith_code = recipe.coding == Coding::arithmetic ? TRUE : FALSE;
        // One DC scan and two AC scans per component: 3 components allow 7 to 34 scans.
        const int minimum = 1 + 2 * cinfo.num_components;
        if (recipe.scans > 0) {
            if (recipe.scans < minimum || recipe.scans > 1 + 11 * cinfo.num_components) {
                throw std::invalid_argument("scan count out of the script's range");
            }
            script = scanScript(cinfo.num_components, recipe.scans);
            cinfo.scan_info = script.data();
            cinfo.num_scans = static_cast<int>(script.size());
        }
    }
    jpeg_start_compress(&cinfo, TRUE);

    std::mt19937 random(7);
    const auto rowBytes =
        static_cast<size_t>(recipe.width) * static_cast<size_t>(recipe.components);
    std::vector<JSAMPLE> row(rowBytes);
    while (cinfo.next_scanline < cinfo.image_height) {
        const auto y = static_cast<int>(cinfo.next_scanline);
        for (size_t i = 0; i < rowBytes; ++i) {
            const auto x = static_cast<int>(i / static_cast<size_t>(recipe.components));
            // A solid colour wins over noise. Otherwise the values form a ramp that wraps at 256:
            // at width 640, x = 320 and y = 10, the first three samples are 157, 217 and 21 (from
            // 277).
            row[i] = static_cast<JSAMPLE>(
                !recipe.solid.empty() ? recipe.solid[i % recipe.solid.size()]
                : recipe.noise
                    ? random() & 0xFF
                    : (x * 255 / recipe.width + y * 3 + static_cast<int>(i % 4) * 60) & 0xFF);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Copied out because the buffer stays the caller's to free: destroying the compressor does not
    // release it.
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);  // NOLINT(cppcoreguidelines-no-malloc): jpeg_mem_dest's buffer
    return bytes;
}
