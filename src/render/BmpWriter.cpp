/*
 * Writes 24-bit bottom-up BMP files. rowStride sizes each padded row, writeHeader fills the
 * 54-byte header from it, and writeTopFirst reverses the row order and reorders each pixel's bytes
 * as it streams rows to an OutputFile.
 */
#include "render/BmpWriter.h"

#include <memory>

#include "resources/OutputFile.h"

namespace {

void putLe(unsigned char* p, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

size_t BmpWriter::rowStride(int width) {
    // Rounds width x 3 up to a multiple of 4: width 5 gives 15 + 3 = 18, masked to 16; a negative
    // width counts as 0.
    return (static_cast<size_t>(width > 0 ? width : 0) * 3 + 3) & ~static_cast<size_t>(3);
}

void BmpWriter::writeHeader(OutputFile& out, int width, int height) {
    const uint32_t imageSize = static_cast<uint32_t>(rowStride(width) * static_cast<size_t>(height));
    unsigned char header[54] = {'B', 'M'};
    putLe(header + 2, 54 + imageSize, 4);
    putLe(header + 10, 54, 4);
    putLe(header + 14, 40, 4);
    putLe(header + 18, static_cast<uint32_t>(width), 4);
    putLe(header + 22, static_cast<uint32_t>(height), 4);
    putLe(header + 26, 1, 2);
    putLe(header + 28, 24, 2);
    putLe(header + 34, imageSize, 4);
    out.write(header, 1, sizeof header);
}

bool BmpWriter::writeTopFirst(const char* name, const uint8_t* pixels, int width, int height, int rgbaOrder) {
    if (!pixels || width <= 0 || height <= 0) return false;
    OutputFile out(name, true);
    if (!out.isOpen()) return false;
    writeHeader(out, width, height);
    const size_t stride = rowStride(width);
    // Zero-filled once, so the padding bytes past width x 3 stay zero in every row.
    std::unique_ptr<unsigned char[]> row(new unsigned char[stride]());
    // rgbaOrder 1 reads red at byte 0 and blue at byte 2; any other value swaps them.
    const int red = rgbaOrder == 1 ? 0 : 2;
    const int blue = 2 - red;
    for (int y = height - 1; y >= 0; --y) {
        const uint8_t* src = pixels + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
        unsigned char* dst = row.get();
        for (int x = 0; x < width; ++x, src += 4, dst += 3) {
            dst[0] = src[blue];
            dst[1] = src[1];
            dst[2] = src[red];
        }
        out.write(row.get(), 1, stride);
    }
    return true;
}
