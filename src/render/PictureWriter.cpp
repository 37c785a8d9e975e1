/*
 * Writes pixel words as an uncompressed 24-bit BMP. A 54-byte header is filled with little-endian
 * fields, then each row is turned into blue, green and red bytes a chunk at a time in a stack
 * buffer and written, with zero padding after the row's last chunk. Failures to open or close the
 * file are logged, and their error code is left in errno for the caller.
 */
#include "render/PictureWriter.h"

#include <cerrno>
#include <cstring>

#include "core/ErrorLog.h"
#include "render/Picture.h"
#include "resources/OutputFile.h"
#include "resources/TextReport.h"

namespace {

// Stores the low `bytes` bytes of value, least significant first: 54 in four bytes gives 0x36, 0,
// 0, 0.
void putLe(uint8_t* p, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

bool writeBmp(const char* fileName, const uint32_t* pixels, int width, int height, int rgbaOrder, bool bottomUp) {
    const char* name = fileName ? fileName : "";
    reportMessage("txt_SaveBMP,filename", name);
    if (!pixels || !Picture::isAcceptableSize(width, height)) {
        logError(g_errorLog, "Cannot save %s: no picture or a size of %d x %d", name, width, height);
        return false;
    }
    OutputFile out(name, true);
    if (!out.isOpen()) {
        const int error = out.error();
        logError(g_errorLog, "Cannot write %s: %s", name, std::strerror(error));
        errno = error;
        return false;
    }
    // Each file row is 3 × width bytes rounded up to a multiple of four: width 5 gives 15, then
    // (15 + 3) & ~3 = 16, so one padding byte.
    const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    const uint32_t imageSize = stride * static_cast<uint32_t>(height);
    // The array starts zeroed apart from the signature, so the fields not set here (compression,
    // resolution, palette counts) stay 0. A positive height means the file's rows run bottom-up.
    uint8_t header[54] = {'B', 'M'};
    putLe(header + 2, 54 + imageSize, 4);
    putLe(header + 10, 54, 4);
    putLe(header + 14, 40, 4);
    putLe(header + 18, static_cast<uint32_t>(width), 4);
    putLe(header + 22, static_cast<uint32_t>(height), 4);
    putLe(header + 26, 1, 2);
    putLe(header + 28, 24, 2);
    putLe(header + 34, imageSize, 4);
    out.write(header, 1, sizeof header);

    // Red sits in the low byte of a word in order 1, blue in order 0.
    const int redShift = rgbaOrder ? 0 : 16;
    const int blueShift = rgbaOrder ? 16 : 0;
    // Rows go out in pieces through a fixed buffer: nothing is allocated per file.
    constexpr int kChunk = 1024;
    // Room for a full chunk plus up to three padding bytes, which are added after a row's last
    // chunk.
    uint8_t buffer[kChunk * 3 + 3];
    for (int fileRow = 0; fileRow < height; ++fileRow) {
        // BMP rows run bottom-up.
        const int y = bottomUp ? fileRow : height - 1 - fileRow;
        const uint32_t* src = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x0 = 0; x0 < width; x0 += kChunk) {
            const int n = width - x0 < kChunk ? width - x0 : kChunk;
            uint8_t* d = buffer;
            for (int x = 0; x < n; ++x, d += 3) {
                const uint32_t p = src[x0 + x];
                d[0] = static_cast<uint8_t>(p >> blueShift);
                d[1] = static_cast<uint8_t>(p >> 8);
                d[2] = static_cast<uint8_t>(p >> redShift);
            }
            // Only the piece that ends the row carries the padding, so a row is written as one or
            // more pieces with the padding once at its end.
            if (x0 + n == width) {
                const size_t pad = stride - static_cast<uint32_t>(width) * 3;
                std::memset(d, 0, pad);
                d += pad;
            }
            out.write(buffer, 1, static_cast<size_t>(d - buffer));
        }
    }
    // The writes are not checked one by one. Only the close result decides success, and its error
    // code is copied to errno as in the open failure above.
    if (!out.close()) {
        const int error = out.error();
        logError(g_errorLog, "Cannot write %s: %s", name, std::strerror(error));
        errno = error;
        return false;
    }
    return true;
}
