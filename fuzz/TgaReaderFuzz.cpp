// The TGA reader on arbitrary bytes, in both byte orders.
#include <cstddef>
#include <cstdint>

#include "render/PictureReader.h"
#include "resources/VirtualFile.h"

// Keeps the pixel reads from being optimised away.
volatile uint32_t g_pixelSum;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto file = VirtualFile::openMemory("fuzz", data, size);
    const int order = size & 1;
    // Both the texture limit and the full picture limit.
    const int maxSide = size & 2 ? 4096 : Picture::kMaxSide;
    Picture picture = readTga(*file, order, maxSide);
    // Touch every pixel a successful read returns.
    uint32_t sum = 0;
    for (int64_t i = 0; i < picture.pixelCount(); ++i) sum += picture.pixels[i];
    g_pixelSum = g_pixelSum + sum;
    return 0;
}
