// BMP reader: uncompressed 8-bit (palette), 16-bit (5-5-5, or 5-6-5 / 5-5-5
// given as bit fields) and 24-bit images with information headers of 40 bytes
// or more (the later, longer headers included). The palette follows the
// information header; the pixels start at the header's pixel-data offset.
// Rows are padded to 4 bytes and stored bottom-up, or top-down when the height
// is negative. Run-length and other compressions are refused.
#include <cstdlib>
#include <cstring>

#include "render/FileSpan.h"
#include "render/PictureReader.h"
#include "render/PixelWord.h"
#include "resources/TextReport.h"
#include "resources/VirtualFile.h"

namespace {

constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
constexpr int kMaskEnd = kFileHeaderSize + kInfoHeaderSize + 12;  // three bit-field masks follow
constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionBitFields = 3;

}  // namespace

Picture readBmp(VirtualFile& file, int rgbaOrder, int maxSide) {
    const char* name = file.name();
    reportMessage("txt_LoadBMP", name);
    const int64_t start = file.tell();
    FileSpan head;
    head.load(file, start, kMaskEnd);
    if (head.size() < kFileHeaderSize + kInfoHeaderSize || std::memcmp(head.data(), "BM", 2) != 0) {
        return refusePicture("txt_WrongPictureFormat", name);
    }
    const uint32_t pixelOffset = head.le32(10);
    const uint32_t infoSize = head.le32(14);
    const int32_t width = static_cast<int32_t>(head.le32(18));
    const int32_t storedHeight = static_cast<int32_t>(head.le32(22));
    const int bits = head.le16(28);
    const uint32_t compression = head.le32(30);
    const uint32_t usedColours = head.le32(46);
    if (infoSize < kInfoHeaderSize || start + kFileHeaderSize + int64_t(infoSize) > file.size()) {
        return refusePicture("txt_WrongPictureFormat", name);
    }
    if (bits != 8 && bits != 16 && bits != 24) return refusePicture("txt_WrongPictureDepth", name);

    // 16-bit pixels are 5-5-5 unless bit fields say 5-6-5.
    bool is565 = false;
    if (compression == kCompressionBitFields && bits == 16 && head.size() >= kMaskEnd) {
        const uint32_t red = head.le32(54), green = head.le32(58), blue = head.le32(62);
        if (red == 0xF800 && green == 0x07E0 && blue == 0x001F) {
            is565 = true;
        } else if (!(red == 0x7C00 && green == 0x03E0 && blue == 0x001F)) {
            return refusePicture("txt_WrongPictureFormat", name);
        }
    } else if (compression != kCompressionNone) {
        return refusePicture("txt_WrongPictureFormat", name);
    }

    const bool topDown = storedHeight < 0;
    const int64_t height = std::llabs(static_cast<int64_t>(storedHeight));
    if (!isReadableSize(width, height, maxSide)) return refuseSize(name, width, height, maxSide);

    // A palette of up to 256 entries (blue, green, red, reserved), already in
    // the output order; indices past the entries the file holds are black.
    uint32_t palette[256] = {};
    if (bits == 8) {
        const int64_t count = usedColours == 0 || usedColours > 256 ? 256 : usedColours;
        FileSpan entries;
        entries.load(file, start + kFileHeaderSize + int64_t(infoSize), count * 4);
        const int given = static_cast<int>(entries.size() / 4);
        for (int i = 0; i < given; ++i) {
            const uint8_t* e = entries.data() + i * 4;
            palette[i] = packPixel(e[2], e[1], e[0], rgbaOrder ? 0 : e[3], rgbaOrder);
        }
    }

    // Every row must be in the file; only the last row's padding may be missing.
    const int64_t rowBytes = int64_t(width) * bits / 8;
    const int64_t stride = (rowBytes + 3) & ~int64_t(3);
    const int64_t needed = stride * (height - 1) + rowBytes;
    FileSpan data;
    data.load(file, start + int64_t(pixelOffset), needed);
    if (data.size() != static_cast<size_t>(needed)) return refusePicture("txt_WrongPictureFormat", name);

    Picture picture;
    if (!picture.allocate(width, static_cast<int>(height))) return refusePicture("txt_WrongPictureFormat", name);
    for (int y = 0; y < picture.height; ++y) {
        const int64_t fileRow = topDown ? y : height - 1 - y;
        const uint8_t* src = data.data() + fileRow * stride;
        uint32_t* dst = picture.row(y);
        if (bits == 24) {
            for (int x = 0; x < width; ++x, src += 3) dst[x] = packPixel(src[2], src[1], src[0], 0, rgbaOrder);
        } else if (bits == 16) {
            for (int x = 0; x < width; ++x, src += 2) {
                const uint32_t p = src[0] | src[1] << 8;
                dst[x] = is565 ? unpack565(p, rgbaOrder) : unpack555(p, rgbaOrder);
            }
        } else {
            for (int x = 0; x < width; ++x) dst[x] = palette[src[x]];
        }
    }
    return picture;
}
