// TGA reader: true-colour images of 16, 24 or 32 bits (types 2 and 10) and
// colour-mapped images of 8-bit indices into maps of 15, 16, 24 or 32-bit
// entries (types 1 and 9), raw or run-length encoded. Run-length packets may
// cross row ends. The descriptor's bits 4 and 5 give the stored order of
// columns and rows; every order yields the same top-down Picture. Grey-scale
// images are refused. A map's first-entry index is honoured: stored index i
// names map entry i - first; indices outside the map give black.
#include <cstring>

#include "render/FileSpan.h"
#include "render/PictureReader.h"
#include "render/PixelWord.h"
#include "resources/TextReport.h"
#include "resources/VirtualFile.h"

namespace {

constexpr int kHeaderSize = 18;

// One colour value of 2, 3 or 4 bytes.
inline uint32_t colourOf(const uint8_t* p, int bytes, int rgbaOrder) {
    switch (bytes) {
        case 2: return unpack555(static_cast<uint32_t>(p[0] | p[1] << 8), rgbaOrder);
        case 3: return packPixel(p[2], p[1], p[0], 0, rgbaOrder);
        default: return packPixel(p[2], p[1], p[0], p[3], rgbaOrder);
    }
}

// Puts stored pixels into their output places, stored row by stored row.
class PixelPlacer {
public:
    PixelPlacer(Picture& picture, bool rightToLeft, bool topToBottom)
        : picture(picture), step(rightToLeft ? -1 : 1), topToBottom(topToBottom) {
        beginRow();
    }
    bool isFull() const { return storedRow >= picture.height; }
    int leftInRow() const { return picture.width - column; }
    // Places n (<= leftInRow()) values made by make(i).
    template <class Make>
    void put(int n, Make make) {
        for (int i = 0; i < n; ++i, cursor += step) *cursor = make(i);
        column += n;
        if (column == picture.width) {
            ++storedRow;
            column = 0;
            if (!isFull()) beginRow();
        }
    }

private:
    void beginRow() {
        const int y = topToBottom ? storedRow : picture.height - 1 - storedRow;
        cursor = picture.row(y) + (step < 0 ? picture.width - 1 : 0);
    }
    Picture& picture;
    const int step;
    const bool topToBottom;
    int storedRow = 0;
    int column = 0;
    uint32_t* cursor = nullptr;
};

// Decodes values of `bytes` bytes each into the placer; value(p) maps the
// bytes of one stored value to a pixel. Returns false when the data ends first.
template <class Value>
bool decode(const uint8_t* data, size_t size, bool runLength, int bytes, PixelPlacer& placer, Value value) {
    size_t at = 0;
    if (!runLength) {
        while (!placer.isFull()) {
            const int n = placer.leftInRow();
            if (size - at < static_cast<size_t>(n) * bytes) return false;
            const uint8_t* p = data + at;
            placer.put(n, [&](int i) { return value(p + i * bytes); });
            at += static_cast<size_t>(n) * bytes;
        }
        return true;
    }
    while (!placer.isFull()) {
        if (at >= size) return false;
        const uint8_t b = data[at++];
        int count = (b & 127) + 1;
        const bool isRun = b & 128;
        const size_t payload = isRun ? bytes : static_cast<size_t>(count) * bytes;
        if (size - at < payload) return false;
        const uint8_t* p = data + at;
        at += payload;
        const uint32_t runValue = isRun ? value(p) : 0;
        // A packet that reaches the end of a row continues on the next one;
        // values past the last pixel are ignored.
        while (count > 0 && !placer.isFull()) {
            const int n = count < placer.leftInRow() ? count : placer.leftInRow();
            if (isRun) {
                placer.put(n, [&](int) { return runValue; });
            } else {
                placer.put(n, [&](int i) { return value(p + i * bytes); });
                p += static_cast<size_t>(n) * bytes;
            }
            count -= n;
        }
    }
    return true;
}

}  // namespace

Picture readTga(VirtualFile& file, int rgbaOrder) {
    const char* name = file.name();
    reportMessage("txt_LoadTGA", name);
    const int64_t start = file.tell();
    FileSpan head;
    head.load(file, start, kHeaderSize);
    if (head.size() < kHeaderSize) return refusePicture("txt_WrongPictureFormat", name);
    const int idLength = head.u8(0);
    const int mapType = head.u8(1);
    const int imageType = head.u8(2);
    const int mapFirst = head.le16(3);
    const int mapLength = head.le16(5);
    const int mapEntryBits = head.u8(7);
    const int width = head.le16(12);
    const int height = head.le16(14);
    const int depth = head.u8(16);
    const int descriptor = head.u8(17);

    const int baseType = imageType & ~8;
    const bool runLength = imageType & 8;
    if (baseType != 1 && baseType != 2) return refusePicture("txt_WrongPictureFormat", name);
    const bool isMapped = baseType == 1;
    if (isMapped && mapType != 1) return refusePicture("txt_WrongPictureFormat", name);
    if (isMapped) {
        if (depth != 8 || (mapEntryBits != 15 && mapEntryBits != 16 && mapEntryBits != 24 && mapEntryBits != 32)) {
            return refusePicture("txt_WrongPictureDepth", name);
        }
    } else if (depth != 16 && depth != 24 && depth != 32) {
        return refusePicture("txt_WrongPictureDepth", name);
    }
    if (!Picture::isAcceptableSize(width, height)) return refusePicture("txt_WrongPictureFormat", name);

    // The colour map, if any, follows the identification field; a true-colour
    // image skips it.
    const int entryBytes = (mapEntryBits + 7) / 8;
    const int64_t mapOffset = start + kHeaderSize + idLength;
    const int64_t mapSize = mapType == 1 ? int64_t(mapLength) * entryBytes : 0;
    uint32_t map[256] = {};
    if (isMapped) {
        FileSpan entries;
        entries.load(file, mapOffset, mapSize);
        if (entries.size() != static_cast<size_t>(mapSize)) return refusePicture("txt_WrongPictureFormat", name);
        for (int index = mapFirst; index < 256 && index - mapFirst < mapLength; ++index) {
            map[index] = colourOf(entries.data() + int64_t(index - mapFirst) * entryBytes, entryBytes, rgbaOrder);
        }
    }

    // The data must at least hold the packets the pixels need (raw data: all of it).
    const int pixelBytes = isMapped ? 1 : depth / 8;
    const int64_t pixelCount = int64_t(width) * height;
    const int64_t minimum = runLength ? (pixelCount + 127) / 128 * (1 + pixelBytes) : pixelCount * pixelBytes;
    const int64_t dataOffset = mapOffset + mapSize;
    const int64_t available = file.size() - dataOffset;
    if (available < minimum) return refusePicture("txt_WrongPictureFormat", name);
    FileSpan data;
    // Run-length data never takes more than a packet byte per pixel on top,
    // plus the unused values of a last packet that overruns the image.
    data.load(file, dataOffset, runLength ? pixelCount * (1 + pixelBytes) + 128 * pixelBytes : minimum);
    if (data.size() < static_cast<size_t>(minimum)) return refusePicture("txt_WrongPictureFormat", name);

    Picture picture;
    if (!picture.allocate(width, height)) return refusePicture("txt_WrongPictureFormat", name);
    PixelPlacer placer(picture, descriptor & 0x10, descriptor & 0x20);
    bool complete;
    if (isMapped) {
        complete = decode(data.data(), data.size(), runLength, 1, placer, [&](const uint8_t* p) { return map[*p]; });
    } else if (pixelBytes == 2) {
        complete = decode(data.data(), data.size(), runLength, 2, placer,
                          [&](const uint8_t* p) { return unpack555(static_cast<uint32_t>(p[0] | p[1] << 8), rgbaOrder); });
    } else if (pixelBytes == 3) {
        complete = decode(data.data(), data.size(), runLength, 3, placer,
                          [&](const uint8_t* p) { return packPixel(p[2], p[1], p[0], 0, rgbaOrder); });
    } else {
        complete = decode(data.data(), data.size(), runLength, 4, placer,
                          [&](const uint8_t* p) { return packPixel(p[2], p[1], p[0], p[3], rgbaOrder); });
    }
    if (!complete) return refusePicture("txt_WrongPictureFormat", name);
    picture.hasAlpha = isMapped ? mapEntryBits == 32 : depth == 32;
    return picture;
}
