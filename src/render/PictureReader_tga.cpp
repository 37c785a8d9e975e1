// TGA reader: true-colour images of 16, 24 or 32 bits (types 2 and 10) and
// colour-mapped images of 8-bit indices into maps of 15, 16, 24 or 32-bit
// entries (types 1 and 9), raw or run-length encoded. Run-length packets may
// cross row ends. The descriptor's bits 4 and 5 give the stored order of
// columns and rows; every order yields the same top-down Picture. Grey-scale
// images are refused. A map's first-entry index is honoured: stored index i
// names map entry i - first; indices outside the map give black.
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/FileSpan.h"
#include "render/PictureReader.h"
#include "render/PixelWord.h"
#include "resources/TextReport.h"
#include "resources/VirtualFile.h"

namespace {

static_assert(std::endian::native == std::endian::little, "pixel words are assembled as little-endian loads");

constexpr int kHeaderSize = 18;

// One colour value of 2, 3 or 4 bytes.
inline uint32_t colourOf(const uint8_t* p, int bytes, int rgbaOrder) {
    switch (bytes) {
        case 2: return unpack555(static_cast<uint32_t>(p[0] | p[1] << 8), rgbaOrder);
        case 3: return packPixel(p[2], p[1], p[0], 0, rgbaOrder);
        default: return packPixel(p[2], p[1], p[0], p[3], rgbaOrder);
    }
}

// Stored values to pixel words, one type per source kind and byte order, so
// each pixel loop is compiled for its own conversion. kBytes is the size of
// one stored value.
// Kinds with a `forward` also convert a left-to-right run at once.
struct Bgra32 {  // stored blue, green, red, alpha: already an order-0 word
    static constexpr int kBytes = 4;
    uint32_t operator()(const uint8_t* p) const {
        uint32_t w;
        std::memcpy(&w, p, 4);
        return w;
    }
    static void forward(const uint8_t* p, uint32_t* out, int n) {
        std::memcpy(out, p, static_cast<size_t>(n) * 4);
    }
};
struct Rgba32 {  // the same with red and blue swapped in the whole word
    static constexpr int kBytes = 4;
    uint32_t operator()(const uint8_t* p) const {
        uint32_t w;
        std::memcpy(&w, p, 4);
        return (w & 0xFF00FF00u) | (w >> 16 & 0xFFu) | (w & 0xFFu) << 16;
    }
    static void forward(const uint8_t* __restrict p, uint32_t* __restrict out, int n) {
        int i = 0;
#if defined(__SSE2__)
        const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
        const __m128i low = _mm_set1_epi32(0xFF);
        for (; i + 4 <= n; i += 4) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + static_cast<size_t>(i) * 4));
            const __m128i swapped = _mm_or_si128(_mm_and_si128(w, keep),
                                                 _mm_or_si128(_mm_and_si128(_mm_srli_epi32(w, 16), low),
                                                              _mm_slli_epi32(_mm_and_si128(w, low), 16)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), swapped);
        }
#endif
        for (; i < n; ++i) out[i] = Rgba32()(p + static_cast<size_t>(i) * 4);
    }
};
template <int kOrder>
struct Colour24 {
    static constexpr int kBytes = 3;
    uint32_t operator()(const uint8_t* p) const { return packPixel(p[2], p[1], p[0], 0, kOrder); }
};
template <int kOrder>
struct Colour16 {
    static constexpr int kBytes = 2;
    uint32_t operator()(const uint8_t* p) const { return unpack555(static_cast<uint32_t>(p[0] | p[1] << 8), kOrder); }
};
struct MapIndex {
    static constexpr int kBytes = 1;
    const uint32_t* map;
    uint32_t operator()(const uint8_t* p) const { return map[*p]; }
};

// Puts stored pixels into their output places, stored row by stored row.
// Each row direction has its own loop.
class PixelPlacer {
public:
    PixelPlacer(Picture& picture, bool rightToLeft, bool topToBottom)
        : picture(picture), rightToLeft(rightToLeft), topToBottom(topToBottom) {
        beginRow();
    }
    bool isFull() const { return storedRow >= picture.height; }
    int leftInRow() const { return picture.width - column; }
    // Places the n (<= leftInRow()) stored values at p.
    template <class Value>
    void putValues(int n, const uint8_t* p, Value value) {
        uint32_t* out = cursor;
        if (rightToLeft) {
            for (int i = 0; i < n; ++i) out[-i] = value(p + static_cast<size_t>(i) * Value::kBytes);
            cursor -= n;
        } else {
            if constexpr (requires { Value::forward(p, out, n); }) {
                Value::forward(p, out, n);
            } else {
                for (int i = 0; i < n; ++i) out[i] = value(p + static_cast<size_t>(i) * Value::kBytes);
            }
            cursor += n;
        }
        advance(n);
    }
    // Places n (<= leftInRow()) copies of word.
    void putRun(int n, uint32_t word) {
        uint32_t* first = rightToLeft ? cursor - (n - 1) : cursor;
        for (int i = 0; i < n; ++i) first[i] = word;
        cursor += rightToLeft ? -n : n;
        advance(n);
    }

private:
    void advance(int n) {
        column += n;
        if (column == picture.width) {
            ++storedRow;
            column = 0;
            if (!isFull()) beginRow();
        }
    }
    void beginRow() {
        const int y = topToBottom ? storedRow : picture.height - 1 - storedRow;
        cursor = picture.row(y) + (rightToLeft ? picture.width - 1 : 0);
    }
    Picture& picture;
    const bool rightToLeft;
    const bool topToBottom;
    int storedRow = 0;
    int column = 0;
    uint32_t* cursor = nullptr;
};

// Decodes stored values into the placer; value maps the bytes of one stored
// value to a pixel. Returns false when the data ends first.
template <class Value>
bool decode(const uint8_t* data, size_t size, bool runLength, PixelPlacer& placer, Value value) {
    constexpr int bytes = Value::kBytes;
    size_t at = 0;
    if (!runLength) {
        while (!placer.isFull()) {
            const int n = placer.leftInRow();
            if (size - at < static_cast<size_t>(n) * bytes) return false;
            placer.putValues(n, data + at, value);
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
                placer.putRun(n, runValue);
            } else {
                placer.putValues(n, p, value);
                p += static_cast<size_t>(n) * bytes;
            }
            count -= n;
        }
    }
    return true;
}

template <template <int> class Value>
bool decodeInOrder(const uint8_t* data, size_t size, bool runLength, PixelPlacer& placer, int rgbaOrder) {
    return rgbaOrder ? decode(data, size, runLength, placer, Value<1>())
                     : decode(data, size, runLength, placer, Value<0>());
}

}  // namespace

Picture readTga(VirtualFile& file, int rgbaOrder, int maxSide) {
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
    if (!isReadableSize(width, height, maxSide)) return refuseSize(name, width, height, maxSide);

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
    const uint8_t* bytes = data.data();
    if (isMapped) {
        complete = decode(bytes, data.size(), runLength, placer, MapIndex{map});
    } else if (pixelBytes == 2) {
        complete = decodeInOrder<Colour16>(bytes, data.size(), runLength, placer, rgbaOrder);
    } else if (pixelBytes == 3) {
        complete = decodeInOrder<Colour24>(bytes, data.size(), runLength, placer, rgbaOrder);
    } else {
        complete = rgbaOrder ? decode(bytes, data.size(), runLength, placer, Rgba32())
                             : decode(bytes, data.size(), runLength, placer, Bgra32());
    }
    if (!complete) return refusePicture("txt_WrongPictureFormat", name);
    picture.hasAlpha = isMapped ? mapEntryBits == 32 : depth == 32;
    return picture;
}
