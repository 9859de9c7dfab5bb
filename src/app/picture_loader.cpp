#include "picture_loader.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>
// jpeglib.h needs size_t and FILE before it.
#include <jpeglib.h>
// The codes of its messages, for its own words.
#include <jerror.h>

#include "asset_file.h"
#include "drawing.h"

namespace {

// Where libjpeg is told the file ends, as its own readers tell it.
constexpr JOCTET END_OF_IMAGE[] = {0xFF, JPEG_EOI};

// Reads go to the file in blocks of this size; libjpeg skips by seeking.
constexpr Sint64 READ_BLOCK = 64 << 10;
// Decoded beyond the part drawn, so that the smoothing of colour at the
// edge of a cropped row never reaches a pixel that is drawn.
constexpr JDIMENSION CROP_MARGIN = 32;

// libjpeg reading the open file, with errors that come back to us (its own
// handler ends the program), warnings that print nothing, and a watch on
// the scans and the clock.
struct Reader {
    jpeg_source_mgr source{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf failed{};
    PlatformFile* file = nullptr;
    Sint64 position = 0;  // in the file, of the next block
    Uint64 deadline = 0;  // on SDL's performance counter
    bool cut = false;     // the deadline came before the picture's end
    bool inHeader = false;
    std::vector<JOCTET> block = std::vector<JOCTET>(READ_BLOCK);
};

// What the decoding fills in, kept outside the function that libjpeg's
// errors jump back to.
struct Decoder {
    jpeg_decompress_struct cinfo{};
    Reader reader;
    SDL_Surface* surface = nullptr;
    std::vector<JSAMPLE> cmykRow;
    std::string problem;  // ours, where we stop libjpeg
};

Decoder& decoderOf(j_common_ptr cinfo)
{
    return *static_cast<Decoder*>(cinfo->client_data);
}

Decoder& decoderOf(j_decompress_ptr cinfo)
{
    return decoderOf(reinterpret_cast<j_common_ptr>(cinfo));
}

// Back to decodeGuarded, with the decoder's problem said. Nothing that
// needs its destructor run may be alive here.
[[noreturn]] void giveUp(Decoder& decoder)
{
    std::longjmp(decoder.reader.failed, 1);
}

// The file ends here, as far as libjpeg knows.
void endHere(jpeg_source_mgr& source)
{
    source.next_input_byte = END_OF_IMAGE;
    source.bytes_in_buffer = sizeof END_OF_IMAGE;
}

void noSource(j_decompress_ptr /*cinfo*/) {}

// Past the deadline: what is decoded by then is shown, at once. Smoothing
// the blocks of a progressive picture whose scans are not all there would
// take as long again (it is left out for a picture cut short only).
void cutShort(Decoder& decoder)
{
    decoder.reader.cut = true;
    decoder.cinfo.do_block_smoothing = FALSE;
}

boolean fillBlock(j_decompress_ptr cinfo)
{
    Decoder& decoder = decoderOf(cinfo);
    Reader& reader = decoder.reader;
    const Sint64 left = reader.file->size - reader.position;
    if (left <= 0) {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        endHere(reader.source);
        return TRUE;
    }
    // Past the deadline the file ends here: in the header at once (nothing
    // is shown yet, and markers alone can take all the time there is),
    // past it only outside a marker's segment, where libjpeg takes the end
    // for a file cut short (inside one it would take it for a bad segment).
    if (!reader.cut && SDL_GetPerformanceCounter() >= reader.deadline &&
        (reader.inHeader || decoder.cinfo.unread_marker == 0)) {
        cutShort(decoder);
    }
    if (reader.cut) {
        endHere(reader.source);
        return TRUE;
    }
    const Sint64 length = readAt(*reader.file, reader.block.data(), std::min(left, READ_BLOCK),
                                 reader.position, decoder.problem);
    if (length < 0) {
        giveUp(decoder);
    }
    if (length == 0) {  // it got shorter than it was: it ends here
        reader.file->size = reader.position;
        WARNMS(cinfo, JWRN_JPEG_EOF);
        endHere(reader.source);
        return TRUE;
    }
    reader.position += length;
    reader.source.next_input_byte = reader.block.data();
    reader.source.bytes_in_buffer = static_cast<size_t>(length);
    return TRUE;
}

void skipData(j_decompress_ptr cinfo, long count)
{
    jpeg_source_mgr& source = decoderOf(cinfo).reader.source;
    if (count <= 0) {
        return;
    }
    const auto held = static_cast<long>(source.bytes_in_buffer);
    if (count <= held) {
        source.next_input_byte += count;
        source.bytes_in_buffer -= static_cast<size_t>(count);
        return;
    }
    decoderOf(cinfo).reader.position += count - held;  // read from there next
    source.bytes_in_buffer = 0;
}

// Between rows of blocks and between scans: a scan past the limit ends the
// decode, and the deadline ends the file, so that the decoder finishes at
// once with what it has.
void watchProgress(j_common_ptr common)
{
    Decoder& decoder = decoderOf(common);
    if (decoder.cinfo.input_scan_number > MAX_PICTURE_SCANS) {
        decoder.problem =
            "it has more than " + std::to_string(MAX_PICTURE_SCANS) + " scans, the limit";
        giveUp(decoder);
    }
    Reader& reader = decoder.reader;
    // Not when a marker has been met and its segment is still to be read.
    if (!reader.cut && reader.source.bytes_in_buffer > 0 && decoder.cinfo.unread_marker == 0 &&
        SDL_GetPerformanceCounter() >= reader.deadline) {
        cutShort(decoder);
        endHere(reader.source);
    }
}

[[noreturn]] void failInLibjpeg(j_common_ptr cinfo)
{
    std::longjmp(decoderOf(cinfo).reader.failed, 1);
}

void stayQuiet(j_common_ptr /*cinfo*/) {}

std::string messageOf(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX] = {};
    (*cinfo->err->format_message)(cinfo, text);
    return text;
}

Sint64 roundUp(Sint64 value, Sint64 step)
{
    return (value + step - 1) / step * step;
}

// What decoding the whole frame may take, from its header alone.
Sint64 decodeBytesOf(const jpeg_decompress_struct& cinfo)
{
    const Sint64 pixels = Sint64{cinfo.image_width} * cinfo.image_height;
    Sint64 bytes = pixels * (cinfo.num_components == 4 ? 4 : 3);
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& component = cinfo.comp_info[c];
        bytes += roundUp(component.width_in_blocks, component.h_samp_factor) *
                 roundUp(component.height_in_blocks, component.v_samp_factor) * 64 * 2;
    }
    return bytes;
}

std::string tooLarge(const jpeg_decompress_struct& cinfo, Sint64 bytes)
{
    char text[200];
    std::snprintf(text, sizeof text,
                  "it claims %u x %u pixels, which would take %s to decode (the limit is %s)",
                  cinfo.image_width, cinfo.image_height, describeBytes(bytes).c_str(),
                  describeBytes(MAX_PICTURE_DECODE_BYTES).c_str());
    return text;
}

Uint8 product(int a, int b)
{
    return static_cast<Uint8>((a * b + 127) / 255);
}

// libjpeg gives CMYK (YCCK converted) as stored, and every CMYK JPEG in
// the world is stored inverted, 255 for no ink: those with Adobe's marker
// (Photoshop's and every encoder's since) and those without (Intel's
// library wrote them so), as browsers and ImageMagick read them.
void cmykToRgb(const JSAMPLE* cmyk, Uint8* rgb, JDIMENSION width)
{
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        rgb[0] = product(cmyk[0], cmyk[3]);
        rgb[1] = product(cmyk[1], cmyk[3]);
        rgb[2] = product(cmyk[2], cmyk[3]);
    }
}

// A picture of several scans (progressive, say) is read scan by scan into
// libjpeg's buffer of coefficients until its end or the deadline. Then the
// scans read in full are shown (the first, if it is the one under way,
// down to the rows shown), without the smoothing that would stand in for
// the scans missing, which takes time.
void absorbScans(Decoder& decoder)
{
    jpeg_decompress_struct& cinfo = decoder.cinfo;
    cinfo.buffered_image = TRUE;
    jpeg_start_decompress(&cinfo);
    int last = JPEG_REACHED_SOS;
    while (SDL_GetPerformanceCounter() < decoder.reader.deadline) {
        watchProgress(reinterpret_cast<j_common_ptr>(&cinfo));  // the scans' limit
        last = jpeg_consume_input(&cinfo);
        if (last == JPEG_REACHED_EOI || last == JPEG_SUSPENDED) {
            break;
        }
    }
    if (jpeg_input_complete(&cinfo) == FALSE) {
        cutShort(decoder);
    }
    // Showing the scan under way would have libjpeg read it on as far as
    // the rows shown: the scans before it are shown instead.
    int scan = cinfo.input_scan_number;
    if (decoder.reader.cut && last != JPEG_SCAN_COMPLETED && scan > 1) {
        --scan;
    }
    jpeg_start_output(&cinfo, scan);
}

// Everything that may fail inside libjpeg, which then jumps back to
// decodeGuarded. Nothing here lives across a libjpeg call that needs its
// destructor run.
void decode(Decoder& decoder)
{
    jpeg_decompress_struct& cinfo = decoder.cinfo;
    jpeg_create_decompress(&cinfo);
    cinfo.src = &decoder.reader.source;
    cinfo.progress = &decoder.reader.progress;
    decoder.reader.inHeader = true;
    jpeg_read_header(&cinfo, TRUE);
    decoder.reader.inHeader = false;
    const Sint64 bytes = decodeBytesOf(cinfo);
    if (bytes > MAX_PICTURE_DECODE_BYTES) {
        decoder.problem = tooLarge(cinfo, bytes);
        return;
    }
    cinfo.mem->max_memory_to_use = MAX_PICTURE_DECODE_BYTES;  // libjpeg's own bound
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    if (jpeg_has_multiple_scans(&cinfo) != FALSE) {
        absorbScans(decoder);
    } else {
        jpeg_start_decompress(&cinfo);  // decoded as its rows are read
    }

    JDIMENSION left = 0;
    JDIMENSION width = DRAWN_PICTURE_WIDTH + CROP_MARGIN;
    if (cinfo.output_width > width) {
        jpeg_crop_scanline(&cinfo, &left, &width);
    }
    const int rows =
        static_cast<int>(std::min<JDIMENSION>(cinfo.output_height, DRAWN_PICTURE_HEIGHT));
    decoder.surface = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(cinfo.output_width), rows,
                                                     24, SDL_PIXELFORMAT_RGB24);
    if (decoder.surface == nullptr) {
        decoder.problem = SDL_GetError();
        return;
    }
    if (cmyk) {
        decoder.cmykRow.resize(size_t{cinfo.output_width} * 4);
    }
    for (int y = 0; y < rows;) {
        auto* out = static_cast<Uint8*>(decoder.surface->pixels) +
                    static_cast<ptrdiff_t>(y) * decoder.surface->pitch;
        JSAMPROW row = cmyk ? decoder.cmykRow.data() : out;
        const JDIMENSION read = jpeg_read_scanlines(&cinfo, &row, 1);
        if (read == 0) {
            break;
        }
        if (cmyk) {
            cmykToRgb(row, out, cinfo.output_width);
        }
        y += static_cast<int>(read);
    }
    // The rows below those drawn are never decoded, nor the rest of the file read.
}

// The one place libjpeg's errors jump back to; nothing of this function
// changes between the setjmp and the jump.
bool decodeGuarded(Decoder& decoder)
{
    if (setjmp(decoder.reader.failed) != 0) {
        return false;
    }
    decode(decoder);
    return decoder.problem.empty();
}

}  // namespace

DecodedPicture decodePicture(PlatformFile& file, double seconds)
{
    DecodedPicture picture;
    Uint8 start[2] = {};
    std::string problem;
    if (readAt(file, start, 2, 0, problem) < 0) {
        picture.problem = problem;
        return picture;
    }
    if (start[0] != 0xFF || start[1] != 0xD8) {
        picture.problem = "not a JPEG";
        return picture;
    }

    auto decoder = std::make_unique<Decoder>();
    Reader& reader = decoder->reader;
    reader.file = &file;
    reader.deadline =
        SDL_GetPerformanceCounter() +
        static_cast<Uint64>(seconds * static_cast<double>(SDL_GetPerformanceFrequency()));
    jpeg_decompress_struct& cinfo = decoder->cinfo;
    cinfo.err = jpeg_std_error(&reader.errors);
    reader.errors.error_exit = failInLibjpeg;
    reader.errors.output_message = stayQuiet;
    cinfo.client_data = decoder.get();
    reader.source.init_source = noSource;
    reader.source.fill_input_buffer = fillBlock;
    reader.source.skip_input_data = skipData;
    reader.source.resync_to_restart = jpeg_resync_to_restart;
    reader.source.term_source = noSource;
    reader.progress.progress_monitor = watchProgress;

    if (decodeGuarded(*decoder)) {
        picture.surface = decoder->surface;
        picture.cut = reader.cut;
    } else {
        SDL_FreeSurface(decoder->surface);
        picture.problem = !decoder->problem.empty() ? decoder->problem
                          : reader.cut ? "it took longer than " + describeSeconds(seconds) +
                                             " to get to its pixels"
                                       : messageOf(reinterpret_cast<j_common_ptr>(&cinfo));
    }
    jpeg_destroy_decompress(&cinfo);
    return picture;
}
