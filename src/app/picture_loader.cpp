#include "picture_loader.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>
// jpeglib.h needs size_t and FILE before it.
#include <jpeglib.h>
// clang-format off
#include <jerror.h>
// clang-format on

#include "drawing.h"
#include "messages.h"

namespace {

// Where libjpeg is told the file ends, as its own readers tell it.
constexpr JOCTET END_OF_IMAGE[] = {0xFF, JPEG_EOI};

// Decoded beyond the part drawn, so that the smoothing of colour at the
// edge of a cropped row never reaches a pixel that is drawn.
constexpr JDIMENSION CROP_MARGIN = 32;

// The picture's limits as decoding goes: the time, on the clock it was
// given (once it is up, it stays up), and the scans.
struct Budget {
    DecodeBudget given;
    bool spent = false;
};

bool timeIsUp(Budget& budget, DecodeStep step)
{
    if (!budget.spent && budget.given.timeIsUp(step)) {
        budget.spent = true;
    }
    return budget.spent;
}

// Before the scan libjpeg has just reached is absorbed.
bool scanAllowed(int scanNumber)
{
    return scanNumber <= MAX_PICTURE_SCANS;
}

// libjpeg reading the open file, with errors that come back to us (its own
// handler ends the program), warnings that print nothing, and the budget
// consulted at every block read.
struct Reader {
    jpeg_source_mgr source{};
    jpeg_error_mgr errors{};
    std::jmp_buf failed{};
    PlatformFile* file = nullptr;
    Sint64 position = 0;  // in the file, of the next block
    Budget budget;
    bool ended = false;      // libjpeg has been told the file ends: its end, or the time's
    bool fileEnded = false;  // its end: the file's, at `position`
    bool cut = false;        // the time was up before the picture's end
    bool inHeader = false;
    std::vector<JOCTET> block = std::vector<JOCTET>(PICTURE_READ_BYTES);
};

// What the decoding fills in, kept outside the function that libjpeg's
// errors jump back to.
struct Decoder {
    jpeg_decompress_struct cinfo{};
    Reader reader;
    SDL_Surface* surface = nullptr;
    std::vector<JSAMPLE> cmykRow;
    Problem problem;  // ours, where we stop libjpeg
    // Where libjpeg first had to decode without data (it says so as it
    // does, in a warning, and fills in nothing): the scan, and the row of
    // blocks in it; 0 while it has had data for all it decoded.
    int lackingScan = 0;
    JDIMENSION lackingRowOfBlocks = 0;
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

// The file ends here, as far as libjpeg knows, and from now on.
void endHere(Reader& reader)
{
    reader.ended = true;
    reader.source.next_input_byte = END_OF_IMAGE;
    reader.source.bytes_in_buffer = sizeof END_OF_IMAGE;
}

void noSource(j_decompress_ptr /*cinfo*/) {}

// Whether libjpeg has met a marker whose segment it is still to read:
// ending the file there would read the end as the segment. libjpeg says
// so in `unread_marker`, which its header lists among the fields an
// application should not need; there is no other way to know.
bool insideSegment(const jpeg_decompress_struct& cinfo)
{
    return cinfo.unread_marker != 0;
}

// The time is up: what is decoded by then is shown, at once. Smoothing
// the blocks of a progressive picture whose scans are not all there would
// take as long again (it is left out for a picture cut short only).
void cutShort(Decoder& decoder)
{
    decoder.reader.cut = true;
    decoder.cinfo.do_block_smoothing = FALSE;
    endHere(decoder.reader);
}

boolean fillBlock(j_decompress_ptr cinfo)
{
    Decoder& decoder = decoderOf(cinfo);
    Reader& reader = decoder.reader;
    const Sint64 left = reader.file->size - reader.position;
    if (reader.ended || left <= 0) {
        reader.fileEnded = reader.fileEnded || !reader.ended;
        endHere(reader);
        return TRUE;
    }
    // In the header the file ends at once (nothing is shown yet, and
    // markers alone can take all the time there is); past it only outside
    // a marker's segment, where libjpeg takes the end for a file cut short
    // (inside one it would take it for a bad segment).
    if (timeIsUp(reader.budget, DecodeStep::read) &&
        (reader.inHeader || !insideSegment(decoder.cinfo))) {
        cutShort(decoder);
        return TRUE;
    }
    std::string words;
    const Sint64 length = readAt(*reader.file, reader.block.data(),
                                 std::min(left, PICTURE_READ_BYTES), reader.position, words);
    if (length < 0) {
        decoder.problem = {cannotBeRead(), words};
        giveUp(decoder);
    }
    if (length == 0) {  // it got shorter than it was: it ends here
        reader.file->size = reader.position;
        reader.fileEnded = true;
        endHere(reader);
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

[[noreturn]] void failInLibjpeg(j_common_ptr cinfo)
{
    std::longjmp(decoderOf(cinfo).reader.failed, 1);
}

void stayQuiet(j_common_ptr /*cinfo*/) {}

// libjpeg's messages: only one is of use, the warning it gives as its
// Huffman decoder first runs out of data (and goes on with zeros).
void noteMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0) {
        return;  // traces
    }
    ++cinfo->err->num_warnings;
    Decoder& decoder = decoderOf(cinfo);
    if (cinfo->err->msg_code == JWRN_HIT_MARKER && decoder.lackingScan == 0) {
        decoder.lackingScan = decoder.cinfo.input_scan_number;
        decoder.lackingRowOfBlocks = decoder.cinfo.input_iMCU_row;
    }
}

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
// libjpeg's buffer of coefficients, each scan allowed by the budget before
// it is absorbed, until the picture's end, the data's end or the time's.
// A picture cut short shows what its scans gave the buffer by then: every
// row once one scan is whole, else the first scan's rows as far as its
// data went.
void absorbScans(Decoder& decoder)
{
    jpeg_decompress_struct& cinfo = decoder.cinfo;
    Reader& reader = decoder.reader;
    cinfo.buffered_image = TRUE;
    jpeg_start_decompress(&cinfo);
    int last = JPEG_SCAN_COMPLETED;  // as far as what is to come goes
    while (!reader.ended) {
        // Each call reads a row of blocks, a marker or a scan's header.
        if (timeIsUp(reader.budget,
                     last == JPEG_SCAN_COMPLETED ? DecodeStep::scan : DecodeStep::rows)) {
            cutShort(decoder);
            break;
        }
        last = jpeg_consume_input(&cinfo);
        if (last == JPEG_REACHED_SOS && !scanAllowed(cinfo.input_scan_number)) {
            decoder.problem = {tooManyScans(MAX_PICTURE_SCANS), ""};
            giveUp(decoder);
        }
        if (last == JPEG_REACHED_EOI || last == JPEG_SUSPENDED) {
            break;
        }
    }
    // Cut short, by the data's end or the time's: no smoothing to stand in
    // for the scans missing (it takes time), and the output tied to a scan
    // read in full, so that libjpeg reads nothing more for it (the scan
    // under way, if it is the first). libjpeg takes an end between two
    // scans for the picture's own.
    int scan = cinfo.input_scan_number;
    if (reader.ended || jpeg_input_complete(&cinfo) == FALSE) {
        cinfo.do_block_smoothing = FALSE;
        if (last != JPEG_SCAN_COMPLETED && last != JPEG_REACHED_EOI && scan > 1) {
            --scan;
        }
    }
    jpeg_start_output(&cinfo, scan);
}

// Whether libjpeg might have to read on to give the next row: always as a
// single scan is decoded; in buffered mode only when the scan shown is the
// one under way and its rows read so far are all out.
bool nextRowNeedsInput(jpeg_decompress_struct& cinfo)
{
    if (cinfo.buffered_image == FALSE) {
        return true;
    }
    if (jpeg_input_complete(&cinfo) != FALSE ||
        cinfo.output_scan_number < cinfo.input_scan_number ||
        cinfo.input_iMCU_row >= cinfo.total_iMCU_rows) {
        return false;
    }
    return cinfo.output_iMCU_row >= cinfo.input_iMCU_row;
}

// The first row of pixels that libjpeg decoded, in the scan shown, from no
// data: the first of the row of blocks in which it ran out; none (the
// rows' count) while it has had data for all.
int firstRowWithoutData(const Decoder& decoder, int rowsOfBlocks, int rows)
{
    const jpeg_decompress_struct& cinfo = decoder.cinfo;
    if (decoder.lackingScan == 0 ||
        (cinfo.buffered_image != FALSE && cinfo.output_scan_number < decoder.lackingScan)) {
        return rows;
    }
    return static_cast<int>(
        std::min<Sint64>(rows, Sint64{decoder.lackingRowOfBlocks} * rowsOfBlocks));
}

// Everything that may fail inside libjpeg, which then jumps back to
// decodeGuarded. Nothing here lives across a libjpeg call that needs its
// destructor run.
void decode(Decoder& decoder)
{
    jpeg_decompress_struct& cinfo = decoder.cinfo;
    jpeg_create_decompress(&cinfo);
    cinfo.src = &decoder.reader.source;
    decoder.reader.inHeader = true;
    jpeg_read_header(&cinfo, TRUE);
    decoder.reader.inHeader = false;
    const Sint64 bytes = decodeBytesOf(cinfo);
    if (bytes > MAX_PICTURE_DECODE_BYTES) {
        decoder.problem = {tooLargeToDecode(cinfo.image_width, cinfo.image_height, bytes,
                                            MAX_PICTURE_DECODE_BYTES),
                           ""};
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
        decoder.problem = {noMemoryForPicture(), SDL_GetError()};
        return;
    }
    if (cmyk) {
        decoder.cmykRow.resize(size_t{cinfo.output_width} * 4);
    }
    // Row by row, for as long as the data and the time last: once either
    // is over, libjpeg says where it first decoded without data, and no row
    // from there is asked. Its arithmetic decoder does not say: there, once
    // the data is over, no row of blocks is begun that it would have to
    // read on for. A row of blocks is decoded whole: its rows are out once
    // its first is.
    Reader& reader = decoder.reader;
    const int rowsOfBlocks = cinfo.max_v_samp_factor * DCTSIZE;
    int y = 0;
    while (y < rows) {
        if (!reader.ended && timeIsUp(reader.budget, DecodeStep::rows)) {
            cutShort(decoder);
        }
        if (y >= firstRowWithoutData(decoder, rowsOfBlocks, rows) ||
            (cinfo.arith_code != FALSE && reader.ended && nextRowNeedsInput(cinfo) &&
             y % rowsOfBlocks == 0)) {
            break;
        }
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
    // The row just read may be the first that libjpeg had no data for.
    for (y = std::min(y, firstRowWithoutData(decoder, rowsOfBlocks, rows)); y < rows; ++y) {
        std::memset(static_cast<Uint8*>(decoder.surface->pixels) +
                        static_cast<ptrdiff_t>(y) * decoder.surface->pitch,
                    PICTURE_UNREACHED, size_t{cinfo.output_width} * 3);
    }
    // A single scan is decoded no further than the rows drawn; a picture
    // of several scans was read to its end (or the data's, or the time's)
    // before any row, for its last scan covers them all.
}

// The one place libjpeg's errors jump back to; nothing of this function
// changes between the setjmp and the jump.
bool decodeGuarded(Decoder& decoder)
{
    if (setjmp(decoder.reader.failed) != 0) {
        return false;
    }
    decode(decoder);
    return !decoder.problem;
}

}  // namespace

DecodedPicture decodePicture(PlatformFile& file, DecodeBudget budget)
{
    DecodedPicture picture;
    if (!budget.timeIsUp) {
        budget = deadlineFromNow(budget.seconds);
    }
    const double seconds = budget.seconds;
    if (budget.timeIsUp(DecodeStep::read)) {  // spent before it, on the sound
        picture.problem = {tookTooLongToStart(seconds), ""};
        return picture;
    }
    Uint8 start[2] = {};
    std::string words;
    const Sint64 read = readAt(file, start, 2, 0, words);
    if (read < 0) {
        picture.problem = {cannotBeRead(), words};
        return picture;
    }
    if (read == 0) {  // emptied since it was opened
        picture.problem = {isEmpty(), ""};
        return picture;
    }
    if (start[0] != 0xFF || start[1] != 0xD8) {
        picture.problem = {notAJpeg(), ""};
        return picture;
    }

    auto decoder = std::make_unique<Decoder>();
    Reader& reader = decoder->reader;
    reader.file = &file;
    reader.budget.given = std::move(budget);
    jpeg_decompress_struct& cinfo = decoder->cinfo;
    cinfo.err = jpeg_std_error(&reader.errors);
    reader.errors.error_exit = failInLibjpeg;
    reader.errors.output_message = stayQuiet;
    reader.errors.emit_message = noteMessage;
    cinfo.client_data = decoder.get();
    reader.source.init_source = noSource;
    reader.source.fill_input_buffer = fillBlock;
    reader.source.skip_input_data = skipData;
    reader.source.resync_to_restart = jpeg_resync_to_restart;
    reader.source.term_source = noSource;

    if (decodeGuarded(*decoder)) {
        picture.surface = decoder->surface;
        picture.cut = reader.cut;
    } else {
        SDL_FreeSurface(decoder->surface);
        // libjpeg read the end it was given as the end of the image: where
        // that was the file's end, in the header, the file is said as it
        // is, not in libjpeg's words for the end it read.
        const bool endedInHeader = reader.inHeader && reader.fileEnded;
        picture.problem =
            decoder->problem ? decoder->problem
            : reader.cut     ? Problem{tookTooLongToStart(seconds), ""}
            : endedInHeader
                ? Problem{reader.position == 0 ? isEmpty() : endsBeforeItsHeader(), ""}
                : Problem{damagedPicture(), messageOf(reinterpret_cast<j_common_ptr>(&cinfo))};
    }
    jpeg_destroy_decompress(&cinfo);
    return picture;
}
