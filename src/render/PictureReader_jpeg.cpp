// JPEG reader over libjpeg-turbo, decoding from memory: the bytes from the
// current position to the end of the file. Grey and colour images become RGB
// pixels with alpha 0. Four-channel images carrying an Adobe marker are CMYK
// (stored inverted, as Adobe writes them) and become RGB with alpha 0; other
// four-channel images hold our own content in the order alpha, red, green,
// blue. Any decoder error, pixel data cut short by the end of the file, or a
// channel count other than 1, 3 or 4 is a failure.
//
// The decoder reports errors by longjmp back into runDecoder, whose locals are
// all trivial, so no destructor is skipped.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include "core/ErrorLog.h"
#include "render/FileSpan.h"
#include "render/PictureReader.h"
#include "render/PixelWord.h"
#include "resources/TextReport.h"
#include "resources/VirtualFile.h"

namespace {

// Whole-image buffers of multi-scan files larger than this are refused.
constexpr long kDecoderMemoryLimit = 1L << 30;

struct DecoderErrors {
    jpeg_error_mgr base;  // first, so the decoder's pointer converts back
    jmp_buf failed;
    const char* name;
    bool warned;
    char reason[JMSG_LENGTH_MAX];
};

[[noreturn]] void onError(j_common_ptr decoder) {
    DecoderErrors* errors = reinterpret_cast<DecoderErrors*>(decoder->err);
    errors->base.format_message(decoder, errors->reason);
    std::longjmp(errors->failed, 1);
}

void onMessage(j_common_ptr decoder, int level) {
    if (level >= 0) return;  // trace output
    DecoderErrors* errors = reinterpret_cast<DecoderErrors*>(decoder->err);
    errors->base.format_message(decoder, errors->reason);
    // The entropy decoder ran out of data: the rest of the image would be
    // filled with grey. Refuse the file instead.
    if (errors->base.msg_code == JWRN_HIT_MARKER) std::longjmp(errors->failed, 1);
    if (!errors->warned) logWarning(g_errorLog, "JPEG %s: %s", errors->name, errors->reason);
    errors->warned = true;
}

// Decodes data into picture; false on any failure, with the reason in errors.
bool runDecoder(jpeg_decompress_struct& decoder, DecoderErrors& errors, const uint8_t* data, size_t size,
                int rgbaOrder, Picture& picture) {
    if (setjmp(errors.failed)) {
        jpeg_destroy_decompress(&decoder);
        picture.release();
        return false;
    }
    jpeg_create_decompress(&decoder);
    jpeg_mem_src(&decoder, data, static_cast<unsigned long>(size));
    jpeg_read_header(&decoder, TRUE);
    const int channels = decoder.num_components;
    if (channels != 1 && channels != 3 && channels != 4) {
        std::snprintf(errors.reason, sizeof errors.reason, "%d channels", channels);
        jpeg_destroy_decompress(&decoder);
        return false;
    }
    if (!Picture::isAcceptableSize(decoder.image_width, decoder.image_height)) {
        std::snprintf(errors.reason, sizeof errors.reason, "size %u x %u", decoder.image_width, decoder.image_height);
        jpeg_destroy_decompress(&decoder);
        return false;
    }
    const bool isCmyk = channels == 4 && decoder.saw_Adobe_marker;
    // Three and one channel come out as four bytes a pixel straight into the
    // picture; four channels come out raw (YCCK turned into CMYK).
    decoder.out_color_space = channels == 4 ? JCS_CMYK : rgbaOrder ? JCS_EXT_RGBX : JCS_EXT_BGRX;
    decoder.mem->max_memory_to_use = kDecoderMemoryLimit;
    jpeg_start_decompress(&decoder);
    if (decoder.output_components != 4 ||
        !picture.allocate(static_cast<int>(decoder.output_width), static_cast<int>(decoder.output_height))) {
        std::snprintf(errors.reason, sizeof errors.reason, "unexpected output");
        jpeg_destroy_decompress(&decoder);
        return false;
    }
    while (decoder.output_scanline < decoder.output_height) {
        const int y = static_cast<int>(decoder.output_scanline);
        JSAMPROW row = reinterpret_cast<JSAMPROW>(picture.row(y));
        jpeg_read_scanlines(&decoder, &row, 1);
        uint32_t* pixel = picture.row(y);
        const uint8_t* s = row;
        if (channels != 4) {
            for (int x = 0; x < picture.width; ++x) pixel[x] &= 0x00FFFFFFu;
        } else if (isCmyk) {
            for (int x = 0; x < picture.width; ++x, s += 4) {
                const uint32_t k = s[3];
                pixel[x] = packPixel(s[0] * k / 255, s[1] * k / 255, s[2] * k / 255, 0, rgbaOrder);
            }
        } else {
            for (int x = 0; x < picture.width; ++x, s += 4) pixel[x] = packPixel(s[1], s[2], s[3], s[0], rgbaOrder);
        }
    }
    picture.hasAlpha = channels == 4 && !isCmyk;
    // The rows are all read; what follows them does not matter.
    jpeg_destroy_decompress(&decoder);
    return true;
}

}  // namespace

Picture readJpeg(VirtualFile& file, int rgbaOrder) {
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
    if (!runDecoder(decoder, errors, data.data(), data.size(), rgbaOrder, picture)) {
        logMessage(g_errorLog, "JPEG %s: %s", name, errors.reason);
        reportError("txt_WrongPictureFormat", name);
        return Picture();
    }
    return picture;
}
