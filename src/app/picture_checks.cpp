#include "app/picture_checks.h"

#include <SDL_image.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs size_t and FILE before it.
#include <jpeglib.h>
// The codes of its messages, for its own words.
#include <jerror.h>

#include "app/asset_file.h"

namespace {

// libjpeg reading from an SDL_RWops, with errors that come back to us
// (its own handler ends the program) and warnings that print nothing.
struct Reader {
    jpeg_source_mgr source{};
    jpeg_error_mgr errors{};
    std::jmp_buf failed{};
    SDL_RWops* file = nullptr;
    JOCTET buffer[4096] = {};
};

Reader& readerOf(j_common_ptr cinfo)
{
    return *static_cast<Reader*>(cinfo->client_data);
}

void noSource(j_decompress_ptr /*cinfo*/) {}

boolean fillBuffer(j_decompress_ptr cinfo)
{
    Reader& reader = readerOf(reinterpret_cast<j_common_ptr>(cinfo));
    size_t length = SDL_RWread(reader.file, reader.buffer, 1, sizeof reader.buffer);
    if (length == 0) {  // the end, as libjpeg's own readers mark it
        reader.buffer[0] = 0xFF;
        reader.buffer[1] = JPEG_EOI;
        length = 2;
    }
    reader.source.next_input_byte = reader.buffer;
    reader.source.bytes_in_buffer = length;
    return TRUE;
}

void skipBytes(j_decompress_ptr cinfo, long count)
{
    Reader& reader = readerOf(reinterpret_cast<j_common_ptr>(cinfo));
    if (count <= 0) {
        return;
    }
    const auto inBuffer = static_cast<long>(reader.source.bytes_in_buffer);
    if (count <= inBuffer) {
        reader.source.next_input_byte += count;
        reader.source.bytes_in_buffer -= static_cast<size_t>(count);
        return;
    }
    SDL_RWseek(reader.file, count - inBuffer, RW_SEEK_CUR);
    reader.source.bytes_in_buffer = 0;
}

[[noreturn]] void fail(j_common_ptr cinfo)
{
    std::longjmp(readerOf(cinfo).failed, 1);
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

// The frame, as libjpeg read it.
void takeFrame(const jpeg_decompress_struct& cinfo, PictureFacts& facts)
{
    facts.width = static_cast<int>(cinfo.image_width);
    facts.height = static_cast<int>(cinfo.image_height);
    facts.components = cinfo.num_components;
    facts.progressive = cinfo.progressive_mode != FALSE;
    facts.arithmetic = cinfo.arith_code != FALSE;
    const Sint64 pixels = Sint64{facts.width} * facts.height;
    facts.decodeBytes = pixels * (facts.components == 4 ? 4 : 3);
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& component = cinfo.comp_info[c];
        facts.decodeBytes += roundUp(component.width_in_blocks, component.h_samp_factor) *
                             roundUp(component.height_in_blocks, component.v_samp_factor) * 64 * 2;
    }
}

Sint64 blocksOf(const jpeg_component_info& component)
{
    return Sint64{component.width_in_blocks} * component.height_in_blocks;
}

int readByte(SDL_RWops* file)  // -1 at the end of the file
{
    Uint8 byte = 0;
    return SDL_RWread(file, &byte, 1, 1) == 1 ? byte : -1;
}

int readBigEndian16(SDL_RWops* file)
{
    const int high = readByte(file);
    const int low = readByte(file);
    return high < 0 || low < 0 ? -1 : high << 8 | low;
}

// How many block coefficients a scan goes over: every block of its
// components once, or, for a refinement of AC coefficients, once for each
// coefficient of its band, which the decoder visits in every block.
Sint64 scanWork(Sint64 blocks, int start, int end, int refines)
{
    return refines != 0 && start > 0 ? blocks * (end - start + 1) : blocks;
}

// The work of a scan, from its header after the length.
Sint64 scanWorkOf(SDL_RWops* file, const jpeg_decompress_struct& cinfo)
{
    const int count = readByte(file);
    Sint64 blocks = 0;
    for (int i = 0; i < count; ++i) {
        const int id = readByte(file);
        readByte(file);  // its tables
        for (int c = 0; c < cinfo.num_components; ++c) {
            if (cinfo.comp_info[c].component_id == id) {
                blocks += blocksOf(cinfo.comp_info[c]);
            }
        }
    }
    const int start = readByte(file);
    const int end = readByte(file);
    const int approximation = readByte(file);
    return scanWork(blocks, start, end, approximation >> 4);
}

bool isFrameHeader(int marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// From just after the first scan's header to the end-of-image marker, as
// libjpeg goes: inside coded data and between segments alike, FF 00 is a
// coded FF, FF FF is fill, restart markers carry nothing, and any other
// marker ends the coded data. Segments are skipped by their length.
void walkScans(SDL_RWops* file, jpeg_decompress_struct& cinfo, PictureFacts& facts)
{
    const Sint64 start = SDL_RWtell(file);
    Uint8 chunk[1 << 16];
    size_t length = 0;
    size_t at = 0;
    const auto refill = [&] {
        length = SDL_RWread(file, chunk, 1, sizeof chunk);
        at = 0;
        return length > 0;
    };
    const auto next = [&]() -> int { return at < length || refill() ? chunk[at++] : -1; };
    // To just past the next FF; false at the end of the file.
    const auto pastNextFF = [&] {
        while (at < length || refill()) {
            const void* found = std::memchr(chunk + at, 0xFF, length - at);
            if (found != nullptr) {
                at = static_cast<size_t>(static_cast<const Uint8*>(found) - chunk) + 1;
                return true;
            }
            at = length;
        }
        return false;
    };
    const auto position = [&] { return SDL_RWtell(file) - static_cast<Sint64>(length - at); };

    while (pastNextFF()) {
        int marker = next();
        while (marker == 0xFF) {
            marker = next();
        }
        if (marker < 0 || marker == JPEG_EOI) {
            break;
        }
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            continue;  // a coded FF, or a marker without a segment
        }
        if (marker == 0xD8 || isFrameHeader(marker)) {
            // libjpeg would stop there, with these words.
            cinfo.err->msg_code = marker == 0xD8 ? JERR_SOI_DUPLICATE : JERR_SOF_DUPLICATE;
            facts.problem = messageOf(reinterpret_cast<j_common_ptr>(&cinfo));
            return;
        }
        // A segment: go to it, read what a scan header says, skip the rest.
        const Sint64 segment = position();
        SDL_RWseek(file, segment, RW_SEEK_SET);
        length = at = 0;
        const int size = readBigEndian16(file);
        if (size < 2) {
            break;
        }
        if (marker == 0xDA) {
            ++facts.scans;
            facts.scanWork += scanWorkOf(file, cinfo);
        }
        SDL_RWseek(file, segment + size, RW_SEEK_SET);
    }
    facts.codedBytes = std::max<Sint64>(0, position() - start);
}

}  // namespace

PictureFacts readPictureFacts(SDL_RWops* file)
{
    PictureFacts facts;
    if (IMG_isJPG(file) == 0) {
        facts.problem = "not a JPEG";
        return facts;
    }
    Reader reader;
    reader.file = file;
    jpeg_decompress_struct cinfo{};
    cinfo.err = jpeg_std_error(&reader.errors);
    reader.errors.error_exit = fail;
    reader.errors.output_message = stayQuiet;
    cinfo.client_data = &reader;
    reader.source.init_source = noSource;
    reader.source.fill_input_buffer = fillBuffer;
    reader.source.skip_input_data = skipBytes;
    reader.source.resync_to_restart = jpeg_resync_to_restart;
    reader.source.term_source = noSource;

    // Nothing here has a destructor to run when libjpeg jumps back.
    if (setjmp(reader.failed) != 0) {
        facts.problem = messageOf(reinterpret_cast<j_common_ptr>(&cinfo));
        jpeg_destroy_decompress(&cinfo);
        return facts;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.src = &reader.source;
    SDL_RWseek(file, 0, RW_SEEK_SET);
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        facts.problem = "no picture in it, only tables";
        jpeg_destroy_decompress(&cinfo);
        return facts;
    }
    takeFrame(cinfo, facts);
    facts.scans = 1;
    Sint64 blocks = 0;
    for (int i = 0; i < cinfo.comps_in_scan; ++i) {
        blocks += blocksOf(*cinfo.cur_comp_info[i]);
    }
    facts.scanWork = scanWork(blocks, cinfo.Ss, cinfo.Se, cinfo.Ah);
    // libjpeg has read up to the end of the first scan's header.
    SDL_RWseek(file, -static_cast<Sint64>(reader.source.bytes_in_buffer), RW_SEEK_CUR);
    walkScans(file, cinfo, facts);
    jpeg_destroy_decompress(&cinfo);
    return facts;
}

double estimateDecodeSeconds(const PictureFacts& facts)
{
    // Nanoseconds per pixel, per coded byte and per unit of scan work,
    // fitted to pictures of noise and of smooth colour (a test generator's)
    // on a development machine, and taken so that none decoded slower
    // than its estimate.
    struct Cost {
        double pixel, byte, work;
    };
    constexpr Cost SEQUENTIAL{4.6, 18.5, 0.0};
    constexpr Cost PROGRESSIVE{8.2, 43.0, 2.2};
    constexpr Cost ARITHMETIC{21.0, 211.0, 2.0};
    const Cost& cost = facts.arithmetic ? ARITHMETIC : facts.progressive ? PROGRESSIVE : SEQUENTIAL;
    const double pixels = static_cast<double>(facts.width) * facts.height;
    return (pixels * cost.pixel + static_cast<double>(facts.codedBytes) * cost.byte +
            static_cast<double>(facts.scanWork) * cost.work) *
           1e-9;
}

std::string checkPicture(SDL_RWops* file)
{
    const PictureFacts facts = readPictureFacts(file);
    if (!facts.problem.empty()) {
        return facts.problem;
    }
    char text[200];
    if (facts.decodeBytes > MAX_PICTURE_DECODE_BYTES) {
        std::snprintf(text, sizeof text,
                      "it claims %d x %d pixels, which would take %s to decode (the limit is %s)",
                      facts.width, facts.height, describeBytes(facts.decodeBytes).c_str(),
                      describeBytes(MAX_PICTURE_DECODE_BYTES).c_str());
        return text;
    }
    if (facts.scans > MAX_PICTURE_SCANS) {
        return "it has " + std::to_string(facts.scans) + " scans, more than the limit of " +
               std::to_string(MAX_PICTURE_SCANS);
    }
    const double seconds = estimateDecodeSeconds(facts);
    if (seconds > MAX_PICTURE_DECODE_SECONDS) {
        std::snprintf(
            text, sizeof text,
            "its %d x %d pixels in %d %s%s scans would take about %.1f s to decode "
            "(the limit is %.2f s)",
            facts.width, facts.height, facts.scans, facts.arithmetic ? "arithmetic-coded " : "",
            facts.progressive ? "progressive" : "sequential", seconds, MAX_PICTURE_DECODE_SECONDS);
        return text;
    }
    return "";
}
