#include "utilities/JpegDecoding.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace teqo
{
namespace
{
// A damaged progressive file can hold thousands of tiny scans, each a pass over every
// coefficient: past this many the file is refused rather than decoded for minutes.
constexpr int maxScans = 500;

// libjpeg's error manager with a way back: its fatal-error handler must not return, so ours
// jumps to the one frame that set the jump buffer, decodeInto below, which is still alive
// while any libjpeg call it makes runs.
struct ErrorManager
{
    jpeg_error_mgr standard {};
    std::jmp_buf back {};
};

[[noreturn]] void leaveDecoder (j_common_ptr decoder)
{
    std::longjmp (reinterpret_cast<ErrorManager*> (decoder->err)->back, 1);
}

// Warnings are counted by the standard handler; nothing goes to the console.
void stayQuiet (j_common_ptr) {}

void limitScans (j_common_ptr decoder)
{
    if (reinterpret_cast<j_decompress_ptr> (decoder)->input_scan_number > maxScans)
        leaveDecoder (decoder);
}

// Everything the decoding touches lives here, in the caller's frame, so that nothing held in
// decodeInto's own frame is read after a jump back into it.
struct Decoding
{
    const unsigned char* data = nullptr;
    unsigned long size = 0;
    int maxWidth = 0;
    int maxHeight = 0;
    jpeg_decompress_struct decoder {};
    ErrorManager errors;
    jpeg_progress_mgr progress {};
    DecodedPixels& pixels;
};

// Holds only trivially destructible locals: a jump back skips no destructor.
bool decodeInto (Decoding& decoding)
{
    auto& decoder = decoding.decoder;
    decoder.err = jpeg_std_error (&decoding.errors.standard);
    decoding.errors.standard.error_exit = leaveDecoder;
    decoding.errors.standard.output_message = stayQuiet;

    if (setjmp (decoding.errors.back) != 0)
    {
        jpeg_destroy_decompress (&decoder);
        return false;
    }

    jpeg_create_decompress (&decoder);
    decoding.progress.progress_monitor = limitScans;
    decoder.progress = &decoding.progress;
    jpeg_mem_src (&decoder, decoding.data, decoding.size);

    if (jpeg_read_header (&decoder, TRUE) != JPEG_HEADER_OK || decoder.image_width == 0 || decoder.image_height == 0
        || decoder.image_width > (JDIMENSION) decoding.maxWidth || decoder.image_height > (JDIMENSION) decoding.maxHeight)
    {
        jpeg_destroy_decompress (&decoder);
        return false;
    }

    decoder.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress (&decoder);

    auto& pixels = decoding.pixels;
    const auto rowBytes = (std::size_t) decoder.output_width * 4;
    pixels.width = (int) decoder.output_width;
    pixels.height = (int) decoder.output_height;
    pixels.bgra.resize (rowBytes * decoder.output_height);

    while (decoder.output_scanline < decoder.output_height)
    {
        JSAMPROW row = pixels.bgra.data() + rowBytes * decoder.output_scanline;
        jpeg_read_scanlines (&decoder, &row, 1);
    }

    jpeg_finish_decompress (&decoder);

    // A warning means damaged data that the decoder filled in: not a whole image.
    const auto whole = decoding.errors.standard.num_warnings == 0;
    jpeg_destroy_decompress (&decoder);
    return whole;
}
} // namespace

bool decodeJpegPixels (const void* data, std::size_t numBytes, int maxWidth, int maxHeight, DecodedPixels& pixels)
{
    pixels = {};

    if (data == nullptr || numBytes == 0 || numBytes > 0xffffffffu || maxWidth <= 0 || maxHeight <= 0)
        return false;

    Decoding decoding { static_cast<const unsigned char*> (data), (unsigned long) numBytes, maxWidth, maxHeight, {}, {}, {}, pixels };

    if (! decodeInto (decoding))
    {
        pixels = {};
        return false;
    }

    return true;
}
} // namespace teqo
