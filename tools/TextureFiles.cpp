/*
 * Converts texture pictures between file bytes and Picture. decodePicture picks a decoder by
 * leading bytes, sending PNG to libpng's simplified reader and everything else to the engine's
 * picture reader. usesAlpha, powerOfTwoSide and resizePicture prepare a picture for use as a
 * texture, and encodeTga and encodeJpeg write it back out. Pixels are 32-bit words with red in the
 * lowest byte and alpha in the highest, as channel reads them.
 */
#include "tools/TextureFiles.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/PictureReader.h"
#include "resources/FileType.h"
#include "resources/VirtualFile.h"

namespace {

Picture decodePng(const uint8_t* data, size_t size, const std::string& name) {
    png_image image;
    // The simplified libpng API needs a zeroed struct with its version set before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        std::fprintf(stderr, "halvorine-tool: %s: %s\n", name.c_str(), image.message);
        return picture;
    }
    // Whether the file has alpha is taken from its own format before format is overwritten to
    // request RGBA output.
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    // The size is checked before allocating, so an oversized header is refused without attempting
    // the allocation.
    if (!Picture::isAcceptableSize(image.width, image.height) || !picture.allocate(int(image.width), int(image.height))) {
        std::fprintf(stderr, "halvorine-tool: %s: %u x %u pixels is too large\n", name.c_str(), image.width, image.height);
        png_image_free(&image);
        return Picture();
    }
    // A row stride of 0 lets libpng use the packed width times four bytes.
    if (!png_image_finish_read(&image, nullptr, picture.pixels.get(), 0, nullptr)) {
        std::fprintf(stderr, "halvorine-tool: %s: %s\n", name.c_str(), image.message);
        return Picture();
    }
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.hasAlpha = alpha;
    return picture;
}

// Byte c of a pixel: 0 red, 1 green, 2 blue, 3 alpha.
uint8_t channel(uint32_t pixel, int c) { return uint8_t(pixel >> (8 * c)); }

}  // namespace

Picture decodePicture(const uint8_t* data, size_t size, const std::string& name) {
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) return decodePng(data, size, name);
    // Data matching neither the BMP nor the JPEG leading bytes is read as TGA, which has no
    // signature of its own.
    int type = kFileTga;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') type = kFileBmp;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) type = kFileJpg;
    auto file = VirtualFile::openMemory(name.c_str(), data, size);
    return readPictureOfType(*file, type, 1, Picture::kMaxSide);
}

bool usesAlpha(const Picture& picture) {
    if (!picture.hasAlpha) return false;
    // Stops at the first pixel whose alpha byte is below 255, so a picture that is marked with
    // alpha but is fully opaque gives false.
    for (int64_t i = 0; i < picture.pixelCount(); ++i) {
        if ((picture.pixels[size_t(i)] >> 24) != 0xFF) return true;
    }
    return false;
}

// Side 40 climbs to 64, and 40-32=8 is below 64-40=24, so it gives 32. Side 48 is a tie (16
// against 16) and keeps 64. Side 2000 with maxSide 1024 stops at 1024, and a side of 0 or less
// gives 1.
int powerOfTwoSide(int side, int maxSide) {
    int p = 1;
    while (p < side && p < maxSide) p *= 2;
    // p is the first power at or above side: take the one below when nearer.
    if (p > side && p / 2 >= 1 && (side - p / 2) < (p - side)) p /= 2;
    return std::min(p, maxSide);
}

Picture resizePicture(const Picture& source, int width, int height) {
    Picture out;
    if (!out.allocate(width, height)) return out;
    out.hasAlpha = source.hasAlpha;
    // sx and sy are source pixels per target pixel, above 1 when shrinking.
    const double sx = double(source.width) / width, sy = double(source.height) / height;
    // Each target pixel averages the source area it covers (at least one
    // source pixel wide), sampling it on a grid of bilinear taps.
    const int tapsX = std::max(1, int(std::ceil(sx))), tapsY = std::max(1, int(std::ceil(sy)));
    for (int y = 0; y < height; ++y) {
        uint32_t* row = out.row(y);
        for (int x = 0; x < width; ++x) {
            double sum[4] = {0, 0, 0, 0};
            for (int ty = 0; ty < tapsY; ++ty) {
                // Each tap sits at the centre of its slice of the target pixel, is mapped to
                // source coordinates shifted to pixel centres, and is clamped to the edge.
                // Shrinking 4 rows to 2 (sy 2, tapsY 2), target row 0 samples source rows 0 and 1
                // exactly.
                const double fy = std::clamp((y + (ty + 0.5) / tapsY) * sy - 0.5, 0.0, source.height - 1.0);
                // At the last row y1 repeats y0, so the bilinear weight falls on the same row
                // twice.
                const int y0 = int(fy), y1 = std::min(y0 + 1, source.height - 1);
                const double wy = fy - y0;
                for (int tx = 0; tx < tapsX; ++tx) {
                    const double fx = std::clamp((x + (tx + 0.5) / tapsX) * sx - 0.5, 0.0, source.width - 1.0);
                    const int x0 = int(fx), x1 = std::min(x0 + 1, source.width - 1);
                    const double wx = fx - x0;
                    const uint32_t p00 = source.row(y0)[x0], p01 = source.row(y0)[x1];
                    const uint32_t p10 = source.row(y1)[x0], p11 = source.row(y1)[x1];
                    for (int c = 0; c < 4; ++c) {
                        sum[c] += (channel(p00, c) * (1 - wx) + channel(p01, c) * wx) * (1 - wy) +
                                  (channel(p10, c) * (1 - wx) + channel(p11, c) * wx) * wy;
                    }
                }
            }
            uint32_t pixel = 0;
            for (int c = 0; c < 4; ++c) {
                const double v = sum[c] / (tapsX * tapsY);
                // The average is rounded to the nearest value and clamped to a byte.
                pixel |= uint32_t(std::clamp(int(v + 0.5), 0, 255)) << (8 * c);
            }
            row[x] = pixel;
        }
    }
    return out;
}

std::vector<uint8_t> encodeTga(const Picture& picture, bool alpha) {
    const int bytesPerPixel = alpha ? 4 : 3;
    // An 18-byte header, then the pixels; header bytes left at zero mean no ID, no colour map and
    // origin 0,0.
    std::vector<uint8_t> out(18 + size_t(picture.width) * size_t(picture.height) * size_t(bytesPerPixel));
    out[2] = 2;  // uncompressed true colour
    // Width and height are stored as 16-bit little-endian values.
    out[12] = uint8_t(picture.width);
    out[13] = uint8_t(picture.width >> 8);
    out[14] = uint8_t(picture.height);
    out[15] = uint8_t(picture.height >> 8);
    out[16] = uint8_t(bytesPerPixel * 8);
    out[17] = alpha ? 0x28 : 0x20;  // 8 alpha bits or none, top row first
    uint8_t* at = out.data() + 18;
    for (int y = 0; y < picture.height; ++y) {
        const uint32_t* in = picture.row(y);
        for (int x = 0; x < picture.width; ++x) {
            *at++ = channel(in[x], 2);
            *at++ = channel(in[x], 1);
            *at++ = channel(in[x], 0);
            // A 32-bit file made from a picture without alpha gets an opaque 255.
            if (alpha) *at++ = picture.hasAlpha ? channel(in[x], 3) : 0xFF;
        }
    }
    return out;
}

std::vector<uint8_t> encodeJpeg(const Picture& picture, int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows buffer itself; the bytes are copied out before the buffer is
    // released with free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(picture.width);
    cinfo.image_height = JDIMENSION(picture.height);
    // Only three channels are given to the encoder, so alpha is dropped.
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // TRUE limits the quantization tables to baseline-compatible values.
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(picture.width) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint32_t* in = picture.row(int(cinfo.next_scanline));
        for (int x = 0; x < picture.width; ++x) {
            for (int c = 0; c < 3; ++c) row[size_t(x) * 3 + size_t(c)] = channel(in[x], c);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}
