// Small image files built in memory by the tests themselves: BMP and TGA in
// every variant the readers take, JPEG through libjpeg, FAN containers.
// Reference images are vectors of 0xAABBGGRR words (red in the low byte, the
// readers' order 1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct TestImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // top row first

    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A w × h pattern whose channels are multiples of 8 (they survive 5-bit
// channels) with at most `colours` distinct colours and alpha from the pattern
// (0 when withAlpha is false).
TestImage makePattern(int w, int h, bool withAlpha, int colours = 256);
// A smooth gradient (for lossy codecs).
TestImage makeGradient(int w, int h);
// A grey height map of side × side (a power of two) whose heights tile at
// the edges: octaves of smoothly interpolated lattice noise, each of half the
// period and half the amplitude of the one before, spread over 0 to 255.
TestImage makeFractalHeights(int side, uint32_t seed);

uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a);
// Swaps red and blue: order 1 words to order 0 words and back.
uint32_t swapRedBlue(uint32_t word);

struct BmpOptions {
    int bits = 24;               // 8, 16 or 24 (any other value is written as given)
    bool topDown = false;        // negative height
    int bitFields = 0;           // 0 none, 555 or 565 (16 bits, compression 3)
    uint32_t compression = 0;    // written when bitFields is 0
    int infoSize = 40;           // 40, 108, 124 ...
    int gap = 0;                 // bytes between palette and pixels
    uint32_t usedColours = 0;    // written as given; the palette holds the distinct colours, padded to
                                 // usedColours (256 when 0, at most 256)
    uint8_t paletteReserved = 0; // fourth byte of each palette entry
    bool dropLastPadding = false;
    uint32_t imageSizeField = 0xFFFFFFFF;  // default: the true size
};
Bytes encodeBmp(const TestImage& image, const BmpOptions& options = {});

struct TgaOptions {
    int imageType = 2;       // 1, 2, 9, 10 (or any other to test refusal)
    int depth = 24;          // pixel depth
    int mapBits = 24;        // colour-map entry size for mapped images
    int mapFirst = 0;        // first-entry index
    bool mapOnTrueColour = false;
    bool rightToLeft = false;
    bool topToBottom = false;
    int idLength = 0;
};
Bytes encodeTga(const TestImage& image, const TgaOptions& options = {});
// What a reader should give for the image in that TGA variant (order 1).
TestImage expectedTga(const TestImage& image, const TgaOptions& options);

// channels 1 (grey from red), 3 (RGB) or 4 (bytes alpha, red, green, blue as
// stored channels; with adobe, the stored channels are written as CMYK with
// an Adobe marker).
Bytes encodeJpeg(const TestImage& image, int channels, bool progressive = false, bool adobe = false,
                 int quality = 100);

// The JPEG library's own decode of bytes to RGB with its default options,
// alpha 0: what the JPEG reader must give for one- and three-channel files.
TestImage decodeJpegPlain(const Bytes& bytes);

// A hand-made progressive grey JPEG of width × height whose only scan is an
// AC-only scan (coefficients 1 to 63, no DC scan before it) made of
// end-of-band runs of the longest kind, 32767 blocks each. At 16384 × 16384
// it is 473 bytes.
Bytes encodeEndOfBandRunJpeg(int width, int height);

// A FAN container: prefix bytes, header, offset table, frames.
Bytes encodeFan(const std::vector<Bytes>& frames, int imageType, int frameRate, const Bytes& prefix = {});

// For TempDir's write and read.
std::string asString(const Bytes& bytes);
Bytes asBytes(const std::string& text);
