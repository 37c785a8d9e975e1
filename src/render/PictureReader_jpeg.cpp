// JPEG reader over libjpeg-turbo, decoding from memory: the bytes from the
// current position to the end of the file. Grey and colour images become RGB
// pixels with alpha 0. Four-channel images carrying an Adobe marker are CMYK
// (stored inverted, as Adobe writes them) and become RGB with alpha 0; other
// four-channel images hold our own content in the order alpha, red, green,
// blue. Any decoder error, pixel data cut short by the end of the file, or a
// channel count other than 1, 3 or 4 is a failure.
//
// Limits, all checked from the header before anything large is allocated:
// the caller's largest side and the Picture size limits, and the decoder's
// working memory (the whole-image coefficient buffers of progressive files)
// of kDecoderMemoryLimit. Damage the decoder only warns about (corrupt entropy
// data, scans out of progression order, missing restart markers) is a
// refusal too, so a small damaged file cannot make it work through a huge
// image of filler.
//
// Speed: the decoder writes a few rows at a time of three-byte pixels into a
// small buffer that stays in the cache (its rows off 16-byte boundaries, so
// the decoder's cache-bypassing stores for aligned rows are not used), and
// the rows are widened into the picture from there with alpha 0, eight or
// four pixels a step with byte shuffles where the processor has them; a
// picture larger than the second-level cache is written past the cache.
//
// The decoder reports errors by longjmp back into runDecoder, whose locals are
// all trivial, so no destructor is skipped.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "core/ErrorLog.h"
#include "render/FileSpan.h"
#include "render/PictureReader.h"
#include "render/PixelWord.h"
#include "render/RowWidener.h"
#include "resources/TextReport.h"
#include "resources/VirtualFile.h"

namespace {

// The decoder's working memory: room for the coefficients of a three-channel
// progressive picture of Picture::kMaxPixels without subsampling.
constexpr long kDecoderMemoryLimit = 384L << 20;
// The row buffer the decoder writes into: as many whole rows as fit (at least
// the decoder's own minimum), small enough to stay in the first-level cache.
constexpr int kBufferBytes = 16 << 10;
constexpr int kMaxBufferRows = 16;
// Pictures of this many bytes or more are written past the cache.
constexpr int64_t kBypassBytes = 1 << 20;

struct DecoderErrors {
    jpeg_error_mgr base;  // first, so the decoder's pointer converts back
    jmp_buf failed;
    const char* name;
    bool warned;
    char reason[JMSG_LENGTH_MAX + 64];
};

[[noreturn]] void onError(j_common_ptr decoder) {
    DecoderErrors* errors = reinterpret_cast<DecoderErrors*>(decoder->err);
    errors->base.format_message(decoder, errors->reason);
    std::longjmp(errors->failed, 1);
}

// Warnings after which the picture would hold filler where the file is damaged.
bool isDamageWarning(int code) {
    switch (code) {
        case JWRN_HIT_MARKER:         // entropy data ran out: the rest would be grey
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
        case JWRN_MUST_RESYNC:        // restart marker missing: data was skipped
        case JWRN_BOGUS_PROGRESSION:  // a scan refines what no earlier scan gave
        case JWRN_NOT_SEQUENTIAL:
            return true;
        default:
            return false;
    }
}

void onMessage(j_common_ptr decoder, int level) {
    if (level >= 0) return;  // trace output
    DecoderErrors* errors = reinterpret_cast<DecoderErrors*>(decoder->err);
    errors->base.format_message(decoder, errors->reason);
    if (isDamageWarning(errors->base.msg_code)) std::longjmp(errors->failed, 1);
    if (!errors->warned) logWarning(g_errorLog, "JPEG %s: %s", errors->name, errors->reason);
    errors->warned = true;
}

// Bytes of the whole-image coefficient buffers a multi-scan file needs: one
// 64-coefficient block per 8 × 8 pixels of each component, rounded up to
// whole sampling units. Zero for a single-scan file, which decodes a row of
// blocks at a time.
int64_t coefficientBytes(jpeg_decompress_struct& decoder) {
    if (!decoder.progressive_mode && !jpeg_has_multiple_scans(&decoder)) return 0;
    int64_t total = 0;
    for (int c = 0; c < decoder.num_components; ++c) {
        const jpeg_component_info& info = decoder.comp_info[c];
        const int64_t h = info.h_samp_factor > 0 ? info.h_samp_factor : 1;
        const int64_t v = info.v_samp_factor > 0 ? info.v_samp_factor : 1;
        const int64_t across = (int64_t(info.width_in_blocks) + h - 1) / h * h;
        const int64_t down = (int64_t(info.height_in_blocks) + v - 1) / v * v;
        total += across * down * int64_t(sizeof(JBLOCK));
    }
    return total;
}

void convertCmyk(const uint8_t* from, uint32_t* to, int n, int rgbaOrder) {
    for (int x = 0; x < n; ++x, from += 4) {
        const uint32_t k = from[3];
        to[x] = packPixel(from[0] * k / 255, from[1] * k / 255, from[2] * k / 255, 0, rgbaOrder);
    }
}

void convertAlphaFirst(const uint8_t* from, uint32_t* to, int n, int rgbaOrder) {
    for (int x = 0; x < n; ++x, from += 4) to[x] = packPixel(from[1], from[2], from[3], from[0], rgbaOrder);
}

// Decodes data into picture; false on any failure, with the reason in errors.
bool runDecoder(jpeg_decompress_struct& decoder, DecoderErrors& errors, const uint8_t* data, size_t size,
                int rgbaOrder, int maxSide, Picture& picture) {
    if (setjmp(errors.failed)) {
        jpeg_destroy_decompress(&decoder);
        picture.release();
        return false;
    }
    jpeg_create_decompress(&decoder);
    decoder.mem->max_memory_to_use = kDecoderMemoryLimit;
    jpeg_mem_src(&decoder, data, static_cast<unsigned long>(size));
    jpeg_read_header(&decoder, TRUE);
    const int channels = decoder.num_components;
    if (channels != 1 && channels != 3 && channels != 4) {
        std::snprintf(errors.reason, sizeof errors.reason, "%d channels", channels);
        jpeg_destroy_decompress(&decoder);
        return false;
    }
    if (!isReadableSize(decoder.image_width, decoder.image_height, maxSide)) {
        describeSizeRefusal(errors.reason, sizeof errors.reason, decoder.image_width, decoder.image_height, maxSide);
        jpeg_destroy_decompress(&decoder);
        return false;
    }
    const int64_t coefficients = coefficientBytes(decoder);
    if (coefficients > kDecoderMemoryLimit) {
        std::snprintf(errors.reason, sizeof errors.reason, "the decoder would need %lld MiB, more than its %ld MiB",
                      static_cast<long long>(coefficients >> 20), kDecoderMemoryLimit >> 20);
        jpeg_destroy_decompress(&decoder);
        return false;
    }
    const bool isCmyk = channels == 4 && decoder.saw_Adobe_marker;
    // Three and one channel come out as three bytes a pixel in the picture's
    // order; four channels come out raw (YCCK turned into CMYK).
    decoder.out_color_space = channels == 4 ? JCS_CMYK : rgbaOrder ? JCS_RGB : JCS_EXT_BGR;
    jpeg_start_decompress(&decoder);
    const int outBytes = channels == 4 ? 4 : 3;
    if (decoder.output_components != outBytes ||
        !picture.allocate(static_cast<int>(decoder.output_width), static_cast<int>(decoder.output_height))) {
        std::snprintf(errors.reason, sizeof errors.reason, "unexpected output");
        jpeg_destroy_decompress(&decoder);
        return false;
    }
    const int width = picture.width;
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(outBytes);
    int bufferRows = static_cast<int>(kBufferBytes / rowBytes);
    if (bufferRows < decoder.rec_outbuf_height) bufferRows = decoder.rec_outbuf_height;
    if (bufferRows < 1) bufferRows = 1;
    if (bufferRows > kMaxBufferRows) bufferRows = kMaxBufferRows;
    // Rows start 4 bytes past a 16-byte boundary: the decoder writes aligned
    // rows with stores that bypass the cache, and the widening below would
    // then read them back from memory. The widening reads a little past a
    // row's end: room for that after the last row.
    const size_t stride = (rowBytes + 15) / 16 * 16;
    uint8_t* block = static_cast<uint8_t*>((*decoder.mem->alloc_large)(
        reinterpret_cast<j_common_ptr>(&decoder), JPOOL_IMAGE,
        stride * static_cast<size_t>(bufferRows) + 20 + RowWidener::kReadPast));
    uint8_t* first = block + ((16 - reinterpret_cast<uintptr_t>(block) % 16) % 16) + 4;
    JSAMPROW buffer[kMaxBufferRows];
    for (int i = 0; i < bufferRows; ++i) buffer[i] = first + stride * static_cast<size_t>(i);
    const bool bypass = picture.pixelCount() * 4 >= kBypassBytes;
    static const RowWidener::Kind widening = RowWidener::fastest();
    while (decoder.output_scanline < decoder.output_height) {
        const int y = static_cast<int>(decoder.output_scanline);
        const int rows = static_cast<int>(jpeg_read_scanlines(&decoder, buffer, static_cast<JDIMENSION>(bufferRows)));
        for (int i = 0; i < rows; ++i) {
            const uint8_t* from = buffer[i];
            uint32_t* to = picture.row(y + i);
            if (channels != 4) {
                RowWidener::widen(widening, from, to, width, bypass);
            } else if (isCmyk) {
                convertCmyk(from, to, width, rgbaOrder);
            } else {
                convertAlphaFirst(from, to, width, rgbaOrder);
            }
        }
    }
    if (bypass) RowWidener::finishBypass();
    picture.hasAlpha = channels == 4 && !isCmyk;
    // The rows are all read; what follows them does not matter.
    jpeg_destroy_decompress(&decoder);
    return true;
}

}  // namespace

Picture readJpeg(VirtualFile& file, int rgbaOrder, int maxSide) {
    const char* name = file.name();
    reportMessage("txt_LoadJPG", name);
    FileSpan data;
    data.load(file, file.tell(), file.size());
    Picture picture;
    jpeg_decompress_struct decoder;
    DecoderErrors errors;
    decoder.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.emit_message = onMessage;
    errors.name = name;
    errors.warned = false;
    errors.reason[0] = 0;
    if (!runDecoder(decoder, errors, data.data(), data.size(), rgbaOrder, maxSide, picture)) {
        logMessage(g_errorLog, "JPEG %s: %s", name, errors.reason);
        reportError("txt_WrongPictureFormat", name);
        return Picture();
    }
    return picture;
}
