// Picture: a decoded image in memory, as the picture readers return it and the
// texture manager, overlay and terrain consume it. width × height 32-bit words,
// top row first, left to right; the byte order of a word is chosen by the
// reader's rgbaOrder flag (PictureReader.h). Owned by whoever holds it;
// movable, not copyable.
#pragma once

#include <cstdint>
#include <memory>

class Picture {
public:
    // Every reader refuses larger images before allocating anything: at most
    // 16384 pixels a side and 2^26 pixels (256 MiB) in all.
    static constexpr int kMaxSide = 16384;
    static constexpr int64_t kMaxPixels = int64_t(1) << 26;

    Picture() = default;
    Picture(Picture&&) noexcept = default;
    Picture& operator=(Picture&&) noexcept = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // True when 1 <= width, height <= kMaxSide and width × height <= kMaxPixels.
    static bool isAcceptableSize(int64_t width, int64_t height);

    // Allocates width × height words with undefined content (the caller fills
    // every one). Returns false, holding nothing, for a size that is not acceptable.
    bool allocate(int width, int height);
    void release();

    bool isEmpty() const { return !pixels; }
    int64_t pixelCount() const { return int64_t(width) * height; }
    uint32_t* row(int y) { return pixels.get() + int64_t(y) * width; }
    const uint32_t* row(int y) const { return pixels.get() + int64_t(y) * width; }

    std::unique_ptr<uint32_t[]> pixels;
    int width = 0;
    int height = 0;
    int hasAlpha = 0;  // 1 when the source carried an alpha channel
};

inline bool Picture::isAcceptableSize(int64_t w, int64_t h) {
    return w >= 1 && h >= 1 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}
