/*
 * Builds image files in memory for decoder tests: synthetic images (a small-palette pattern, a
 * gradient, fractal height maps), encoders for BMP, TGA and JPEG, a hand-made progressive JPEG
 * with long end-of-band runs, and the FANI animation container. Pixels are 32-bit words with red
 * in the low byte and alpha in the high byte, made by rgba and split by red, green, blue and
 * alpha. Encoder options let tests write unusual or damaged files, and expectedTga gives the image
 * after the precision loss a TGA depth implies. JPEG work goes through libjpeg's memory source and
 * destination.
 */
#include "support/PictureFixtures.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>

#include <jpeglib.h>

namespace {

// Little-endian; only the low 16 bits of v are used.
void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Overwrites four bytes in place, so b must already hold at least at + 4 bytes.
void set32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t red(uint32_t w) { return w & 0xFF; }
uint32_t green(uint32_t w) { return (w >> 8) & 0xFF; }
uint32_t blue(uint32_t w) { return (w >> 16) & 0xFF; }
uint32_t alpha(uint32_t w) { return w >> 24; }

// Each pixel's value bytes in file order, for the TGA depth or map entry size.
void putTgaColour(Bytes& b, uint32_t w, int bits) {
    // 5 bits per channel with red highest and alpha dropped: red 255, green 0, blue 8 gives 31 <<
    // 10 | 1 = 0x7C01.
    if (bits == 15 || bits == 16) {
        put16(b, (red(w) >> 3) << 10 | (green(w) >> 3) << 5 | blue(w) >> 3);
        return;
    }
    // Other depths store blue, green, red, plus alpha only at 32 bits.
    b.push_back(static_cast<uint8_t>(blue(w)));
    b.push_back(static_cast<uint8_t>(green(w)));
    b.push_back(static_cast<uint8_t>(red(w)));
    if (bits == 32) b.push_back(static_cast<uint8_t>(alpha(w)));
}

// Run-length packets over the whole value stream, so packets cross row ends.
Bytes runLengthEncode(const std::vector<Bytes>& values) {
    Bytes out;
    size_t i = 0;
    while (i < values.size()) {
        size_t run = 1;
        while (i + run < values.size() && run < 128 && values[i + run] == values[i]) ++run;
        // Repeat packet: high bit set, low seven bits run − 1, then the value once; three equal
        // values give 0x82 and the value.
        if (run >= 2) {
            out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
            out.insert(out.end(), values[i].begin(), values[i].end());
            i += run;
            continue;
        }
        size_t raw = 1;
        // A raw packet ends just before a value that starts an equal pair, so the pair can open a
        // repeat packet. For A, B, C, C this gives 0x01 A B, then 0x81 C.
        while (i + raw < values.size() && raw < 128 &&
               !(i + raw + 1 < values.size() && values[i + raw] == values[i + raw + 1])) {
            ++raw;
        }
        out.push_back(static_cast<uint8_t>(raw - 1));
        for (size_t k = 0; k < raw; ++k) out.insert(out.end(), values[i + k].begin(), values[i + k].end());
        i += raw;
    }
    return out;
}

}  // namespace

// Red in bits 0–7, green 8–15, blue 16–23, alpha 24–31.
uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

// Exchanges bytes 0 and 2 and keeps green and alpha: 0x11223344 becomes 0x11443322.
uint32_t swapRedBlue(uint32_t w) { return (w & 0xFF00FF00u) | (w & 0xFF) << 16 | ((w >> 16) & 0xFF); }

// Colour index k repeats along diagonals; each colour channel is masked with 0xF8 so 5-bit formats
// keep it exactly. With colours 4, pixel (1, 0) has k = 3 and becomes red 120, green 280 & 0xF8 =
// 24, blue 183 & 0xF8 = 176, alpha 168 when withAlpha, else 0.
TestImage makePattern(int w, int h, bool withAlpha, int colours) {
    TestImage image{w, h, {}};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t k = static_cast<uint32_t>((x * 7 + y * 13) % colours);
            image.pixels.push_back(rgba((k * 40) & 0xF8, (k * 88 + 16) & 0xF8, (255 - k * 24) & 0xF8,
                                        withAlpha ? (k * 53 + 9) & 0xFF : 0));
        }
    }
    return image;
}

// Red rises with x from 40, green with y from 60, blue falls from 200; for a 4 × 4 image, (3, 3)
// is (160, 172, 125). The values are not masked, so nearly every pixel differs.
TestImage makeGradient(int w, int h) {
    TestImage image{w, h, {}};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image.pixels.push_back(rgba(40 + x * 160 / w, 60 + y * 150 / h, 200 - (x + y) * 100 / (w + h), 0));
        }
    }
    return image;
}

// Value noise: octaves of period side/2, side/4, … down to 2, each at half the previous amplitude,
// are summed and then stretched to 0–255 grey. Below side 4 no octave runs and the image is all 0.
TestImage makeFractalHeights(int side, uint32_t seed) {
    std::vector<float> sum(static_cast<size_t>(side) * side, 0.0f);
    float amplitude = 1.0f;
    for (int period = side / 2; period >= 2; period /= 2, amplitude *= 0.5f) {
        const int cells = side / period;
        std::vector<float> lattice(static_cast<size_t>(cells) * cells);
        for (float& v : lattice) {
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits of the linear congruential state divided by 2^24 give a value in [0,
            // 1).
            v = static_cast<float>(seed >> 8) / 16777216.0f;
        }
        // Lattice indices wrap modulo cells, so the cell past the last edge reads cell 0 and the
        // map tiles.
        auto at = [&](int cx, int cy) { return lattice[static_cast<size_t>(cy % cells) * cells + cx % cells]; };
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const float fx = static_cast<float>(x % period) / period;
                const float fy = static_cast<float>(y % period) / period;
                // Smoothstep 3f² − 2f³ makes the blend's slope zero at cell borders.
                const float sx = fx * fx * (3.0f - 2.0f * fx);
                const float sy = fy * fy * (3.0f - 2.0f * fy);
                const int cx = x / period;
                const int cy = y / period;
                const float top = at(cx, cy) + (at(cx + 1, cy) - at(cx, cy)) * sx;
                const float bottom = at(cx, cy + 1) + (at(cx + 1, cy + 1) - at(cx, cy + 1)) * sx;
                sum[static_cast<size_t>(y) * side + x] += amplitude * (top + (bottom - top) * sy);
            }
        }
    }
    float low = sum[0];
    float high = sum[0];
    for (float v : sum) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    // A flat sum (high equal to low) uses scale 0, so every level is 0 rather than a division by
    // zero; otherwise the highest point maps to 255.
    const float scale = high > low ? 255.0f / (high - low) : 0.0f;
    TestImage image{side, side, {}};
    for (float v : sum) {
        const uint32_t level = static_cast<uint32_t>((v - low) * scale);
        image.pixels.push_back(rgba(level, level, level, 0));
    }
    return image;
}

Bytes encodeBmp(const TestImage& image, const BmpOptions& o) {
    const int w = image.width;
    const int h = image.height;
    std::vector<uint32_t> palette;
    std::vector<uint8_t> indices;
    // 8-bit: palette in order of first appearance, plus an index for each pixel.
    if (o.bits == 8) {
        std::map<uint32_t, uint8_t> seen;
        for (uint32_t p : image.pixels) {
            auto it = seen.find(p);
            if (it == seen.end()) {
                it = seen.emplace(p, static_cast<uint8_t>(palette.size())).first;
                palette.push_back(p);
            }
            indices.push_back(it->second);
        }
        // Used colours 0 means a full palette.
        const uint32_t used = o.usedColours == 0 ? 256 : std::min<uint32_t>(o.usedColours, 256);
        // The palette is padded with the filler colour up to usedColours, or to 256 when that is
        // 0; with 3 colours and 0 that is 256 entries, 1024 bytes. Extra distinct colours are kept
        // even beyond usedColours.
        const size_t count = std::max<size_t>(palette.size(), used);
        palette.resize(count, rgba(1, 2, 3, 0));
    }
    // Rows are padded to a multiple of 4 bytes: width 5 at 24 bits is 15 bytes, stride 16.
    const uint32_t rowBytes = static_cast<uint32_t>(w) * (o.bits / 8);
    const uint32_t stride = (rowBytes + 3) & ~3u;
    const uint32_t paletteBytes = static_cast<uint32_t>(palette.size()) * 4;
    // Masks take their own 12 bytes only after a 40-byte header; longer headers hold them inside.
    const uint32_t masksBytes = o.bitFields && o.infoSize == 40 ? 12 : 0;
    // File header 14, then the info header, masks, palette and gap; 40-byte header, 24 bits, no
    // gap gives 54.
    const uint32_t offset = 14 + o.infoSize + masksBytes + paletteBytes + o.gap;
    Bytes b = {'B', 'M'};
    const uint32_t imageSize = stride * static_cast<uint32_t>(h);
    put32(b, offset + imageSize);
    put32(b, 0);
    put32(b, offset);
    put32(b, o.infoSize);
    put32(b, static_cast<uint32_t>(w));
    // A negative height marks rows stored top row first.
    put32(b, static_cast<uint32_t>(o.topDown ? -h : h));
    put16(b, 1);
    put16(b, static_cast<uint32_t>(o.bits));
    // Bit fields force compression 3; otherwise the option's value is written as given.
    put32(b, o.bitFields ? 3 : o.compression);
    // 0xFFFFFFFF asks for the real image size; any other value is written as given.
    put32(b, o.imageSizeField == 0xFFFFFFFF ? imageSize : o.imageSizeField);
    put32(b, 2835);
    put32(b, 2835);
    put32(b, o.usedColours);
    put32(b, 0);
    // Cuts the 40 bytes written down to a shorter infoSize or zero-fills a longer one.
    b.resize(14 + o.infoSize, 0);
    if (o.bitFields) {
        // The masks follow a 40-byte header, or sit inside a longer one.
        if (o.infoSize == 40) b.resize(b.size() + 12);
        // Offset 54 is just past a 40-byte info header. 565 selects 5-6-5 masks; any other
        // non-zero value 5-5-5.
        set32(b, 54, o.bitFields == 565 ? 0xF800 : 0x7C00);
        set32(b, 58, o.bitFields == 565 ? 0x07E0 : 0x03E0);
        set32(b, 62, 0x001F);
    }
    for (uint32_t p : palette) {
        b.push_back(static_cast<uint8_t>(blue(p)));
        b.push_back(static_cast<uint8_t>(green(p)));
        b.push_back(static_cast<uint8_t>(red(p)));
        b.push_back(o.paletteReserved);
    }
    b.resize(offset, 0xEE);  // the gap, filled with bytes that must not be read
    for (int fileRow = 0; fileRow < h; ++fileRow) {
        // Unless top-down, the first row in the file is the image's last row.
        const int y = o.topDown ? fileRow : h - 1 - fileRow;
        const size_t rowStart = b.size();
        for (int x = 0; x < w; ++x) {
            const uint32_t p = image.at(x, y);
            if (o.bits == 8) {
                b.push_back(indices[static_cast<size_t>(y) * w + x]);
            } else if (o.bits == 16) {
                // Red 255 in 5-6-5 gives 31 << 11 = 0xF800.
                const uint32_t v = o.bitFields == 565 ? (red(p) >> 3) << 11 | (green(p) >> 2) << 5 | blue(p) >> 3
                                                      : (red(p) >> 3) << 10 | (green(p) >> 3) << 5 | blue(p) >> 3;
                put16(b, v);
            } else {
                b.push_back(static_cast<uint8_t>(blue(p)));
                b.push_back(static_cast<uint8_t>(green(p)));
                b.push_back(static_cast<uint8_t>(red(p)));
            }
        }
        // Padding is zeros; with dropLastPadding the final row stays short, so the file ends
        // before its stated size.
        if (!(o.dropLastPadding && fileRow == h - 1)) b.resize(rowStart + stride, 0);
    }
    return b;
}

Bytes encodeTga(const TestImage& image, const TgaOptions& o) {
    // The low three bits of the type pick the pixel kind, 1 being colour-mapped; bit value 8
    // selects run-length packets.
    const bool mapped = (o.imageType & 7) == 1;
    std::vector<uint32_t> palette;
    std::vector<Bytes> values;
    std::map<uint32_t, int> seen;
    // Values are collected in storage order: rows bottom-up unless topToBottom, columns reversed
    // when rightToLeft.
    for (int storedRow = 0; storedRow < image.height; ++storedRow) {
        const int y = o.topToBottom ? storedRow : image.height - 1 - storedRow;
        for (int storedColumn = 0; storedColumn < image.width; ++storedColumn) {
            const int x = o.rightToLeft ? image.width - 1 - storedColumn : storedColumn;
            const uint32_t p = image.at(x, y);
            Bytes v;
            if (mapped) {
                auto it = seen.find(p);
                if (it == seen.end()) {
                    it = seen.emplace(p, static_cast<int>(palette.size())).first;
                    palette.push_back(p);
                }
                // The stored index is the palette position plus mapFirst, since the map is
                // numbered from mapFirst.
                v.push_back(static_cast<uint8_t>(it->second + o.mapFirst));
            } else {
                putTgaColour(v, p, o.depth);
            }
            values.push_back(v);
        }
    }
    const bool hasMap = mapped || o.mapOnTrueColour;
    // A true-colour image can carry a 5-entry map of filler colour that no pixel refers to.
    if (!mapped && o.mapOnTrueColour) palette.assign(5, rgba(9, 9, 9, 9));
    Bytes b;
    // 18-byte header: ID length, map flag, type, map first and length, map entry bits, zero
    // origin, width, height, depth and descriptor.
    b.push_back(static_cast<uint8_t>(o.idLength));
    b.push_back(hasMap ? 1 : 0);
    b.push_back(static_cast<uint8_t>(o.imageType));
    put16(b, static_cast<uint32_t>(o.mapFirst));
    put16(b, hasMap ? static_cast<uint32_t>(palette.size()) : 0);
    b.push_back(static_cast<uint8_t>(hasMap ? o.mapBits : 0));
    put16(b, 0);
    put16(b, 0);
    put16(b, static_cast<uint32_t>(image.width));
    put16(b, static_cast<uint32_t>(image.height));
    b.push_back(static_cast<uint8_t>(o.depth));
    // Descriptor bit 0x10 stores columns right-to-left and 0x20 rows top-to-bottom; the attribute
    // bits stay 0.
    b.push_back(static_cast<uint8_t>((o.rightToLeft ? 0x10 : 0) | (o.topToBottom ? 0x20 : 0)));
    // The ID field is filled with 'i' bytes.
    for (int i = 0; i < o.idLength; ++i) b.push_back(static_cast<uint8_t>('i'));
    for (uint32_t p : palette) putTgaColour(b, p, o.mapBits);
    if (o.imageType & 8) {
        // Packets run over the whole stream, across row ends.
        Bytes packets = runLengthEncode(values);
        b.insert(b.end(), packets.begin(), packets.end());
    } else {
        for (const Bytes& v : values) b.insert(b.end(), v.begin(), v.end());
    }
    return b;
}

TestImage expectedTga(const TestImage& image, const TgaOptions& o) {
    const bool mapped = (o.imageType & 7) == 1;
    // A mapped image loses precision at the map entry size, others at the pixel depth.
    const int bits = mapped ? o.mapBits : o.depth;
    TestImage out = image;
    for (uint32_t& p : out.pixels) {
        // 15/16 bits keep the top 5 bits of each channel and drop alpha: 0x80FF0709 becomes
        // 0x00F80008. 24 bits clears alpha; other depths leave the pixel unchanged.
        if (bits == 15 || bits == 16) p = rgba(red(p) & 0xF8, green(p) & 0xF8, blue(p) & 0xF8, 0);
        else if (bits == 24) p &= 0x00FFFFFF;
    }
    return out;
}

Bytes encodeJpeg(const TestImage& image, int channels, bool progressive, bool adobe, int quality) {
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // libjpeg allocates out and grows outSize as it writes; the buffer is copied and freed at the
    // end.
    jpeg_mem_dest(&c, &out, &outSize);
    c.image_width = static_cast<JDIMENSION>(image.width);
    c.image_height = static_cast<JDIMENSION>(image.height);
    c.input_components = channels;
    // Four channels are written as CMYK; counts other than 1, 3 or 4 use the unknown colour space.
    c.in_color_space = channels == 1 ? JCS_GRAYSCALE : channels == 3 ? JCS_RGB : channels == 4 ? JCS_CMYK : JCS_UNKNOWN;
    jpeg_set_defaults(&c);
    if (channels == 4) {
        jpeg_set_colorspace(&c, JCS_CMYK);
        c.write_Adobe_marker = adobe ? TRUE : FALSE;
    } else if (channels != 1 && channels != 3) {
        jpeg_set_colorspace(&c, JCS_UNKNOWN);
    }
    jpeg_set_quality(&c, quality, TRUE);
    if (quality == 100) {
        // No chroma subsampling, so colours stay close to the source.
        for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    }
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(image.width) * channels);
    while (c.next_scanline < c.image_height) {
        const int y = static_cast<int>(c.next_scanline);
        for (int x = 0; x < image.width; ++x) {
            const uint32_t p = image.at(x, y);
            uint8_t* d = row.data() + static_cast<size_t>(x) * channels;
            if (channels == 1) {
                // Grey takes the red channel only.
                d[0] = static_cast<uint8_t>(red(p));
            } else if (channels == 3) {
                d[0] = static_cast<uint8_t>(red(p));
                d[1] = static_cast<uint8_t>(green(p));
                d[2] = static_cast<uint8_t>(blue(p));
            } else if (channels == 4) {
                // Four channels take alpha, red, green and blue as the four samples.
                d[0] = static_cast<uint8_t>(alpha(p));
                d[1] = static_cast<uint8_t>(red(p));
                d[2] = static_cast<uint8_t>(green(p));
                d[3] = static_cast<uint8_t>(blue(p));
            } else {
                // Other channel counts cycle through the pixel's bytes from red: channel k takes
                // byte k mod 4.
                for (int k = 0; k < channels; ++k) d[k] = static_cast<uint8_t>(p >> (8 * (k % 4)));
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes bytes(out, out + outSize);
    std::free(out);
    return bytes;
}

TestImage decodeJpegPlain(const Bytes& bytes) {
    jpeg_decompress_struct d;
    jpeg_error_mgr errors;
    d.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&d, TRUE);
    // Output is asked for as RGB whatever the source colour space; alpha is left 0.
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    TestImage image{static_cast<int>(d.output_width), static_cast<int>(d.output_height), {}};
    image.pixels.reserve(static_cast<size_t>(image.width) * image.height);
    std::vector<uint8_t> row(static_cast<size_t>(image.width) * 3);
    while (d.output_scanline < d.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&d, rows, 1);
        for (int x = 0; x < image.width; ++x) image.pixels.push_back(rgba(row[3 * x], row[3 * x + 1], row[3 * x + 2], 0));
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return image;
}

// Writes a progressive JPEG by hand with one AC scan made only of end-of-band runs, each covering
// 32767 blocks, enough runs to cover every block. There is no DC scan.
Bytes encodeEndOfBandRunJpeg(int width, int height) {
    auto be16 = [](Bytes& b, int v) {
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v));
    };
    Bytes b = {0xFF, 0xD8};
    // One quantisation table of ones.
    b.insert(b.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});
    b.insert(b.end(), 64, 1);
    // Progressive frame: 8 bits, one component, sampling 1 × 1, table 0.
    b.insert(b.end(), {0xFF, 0xC2, 0x00, 0x0B, 0x08});
    be16(b, height);
    be16(b, width);
    b.insert(b.end(), {0x01, 0x01, 0x11, 0x00});
    // AC table 0 with a single one-bit code "0" for symbol 0xE0 (a run of
    // 2^14 blocks plus 14 extra bits).
    b.insert(b.end(), {0xFF, 0xC4, 0x00, 0x14, 0x10, 0x01});
    b.insert(b.end(), 15, 0);
    b.push_back(0xE0);
    // Scan of component 1, AC table 0, coefficients 1 to 63, no approximation.
    b.insert(b.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3F, 0x00});
    // One 8 × 8 block per 8 × 8 pixels with 1 × 1 sampling, counted in 64 bits so large sizes do
    // not overflow.
    const int64_t blocks = int64_t((width + 7) / 8) * ((height + 7) / 8);
    // Rounds up: 64 blocks need one run, 32768 need two.
    const int64_t runs = (blocks + 32766) / 32767;
    // Each run: the code 0, then 14 one bits (32767 blocks); pad with ones.
    uint32_t bits = 0;
    int count = 0;
    // Emits bits most significant first; a last partial byte is filled with ones, and each 0xFF
    // byte is followed by 0x00 so it is not read as a marker.
    auto flush = [&](bool all) {
        while (count >= 8 || (all && count > 0)) {
            const int take = count >= 8 ? 8 : count;
            uint8_t byte = static_cast<uint8_t>((bits >> (count - take)) << (8 - take));
            if (take < 8) byte |= static_cast<uint8_t>((1 << (8 - take)) - 1);
            count -= take;
            // Keeps only the unwritten low bits, so after flush(false) fewer than 8 remain and
            // adding 15 stays within 32 bits.
            bits &= (1u << count) - 1;
            b.push_back(byte);
            if (byte == 0xFF) b.push_back(0x00);
        }
    };
    for (int64_t r = 0; r < runs; ++r) {
        // A zero bit for the code, then 14 one bits as the extra value, 2^14 + 16383 = 32767
        // blocks. For one run this gives 0x7F, then 0xFF 0x00 from the padded last byte.
        bits = bits << 15 | 0x3FFF;
        count += 15;
        flush(false);
    }
    flush(true);
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

// A FANI file: optional prefix, the tag, frame count, frame rate and image type, a table of 32-bit
// frame offsets, then the frames.
Bytes encodeFan(const std::vector<Bytes>& frames, int imageType, int frameRate, const Bytes& prefix) {
    Bytes b = prefix;
    b.insert(b.end(), {'F', 'A', 'N', 'I'});
    put32(b, static_cast<uint32_t>(frames.size()));
    put32(b, static_cast<uint32_t>(frameRate));
    put32(b, static_cast<uint32_t>(imageType));
    const size_t table = b.size();
    // Table space is reserved first; each offset is b's size just before its frame is appended,
    // counted from the start of b, prefix included. Two frames and no prefix put the first frame
    // at 24.
    b.resize(b.size() + frames.size() * 4);
    for (size_t i = 0; i < frames.size(); ++i) {
        set32(b, table + i * 4, static_cast<uint32_t>(b.size()));
        b.insert(b.end(), frames[i].begin(), frames[i].end());
    }
    return b;
}

// Byte-for-byte copies between Bytes and std::string, in either direction.
std::string asString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Bytes asBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }
