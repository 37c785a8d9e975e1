// FAN containers on arbitrary bytes: the header search and check, then every
// frame of the table (and one past it) with the header's reader.
#include <cstddef>
#include <cstdint>

#include "render/PictureReader.h"
#include "resources/VirtualFile.h"

// Keeps the pixel reads from being optimised away.
volatile uint32_t g_pixelSum;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto file = VirtualFile::openMemory("fuzz", data, size);
    AnimationInfo info;
    if (!readAnimationHeader(*file, info)) return 0;
    const int last = info.frameCount < 8 ? info.frameCount : 8;
    uint32_t sum = 0;
    for (int frame = -1; frame <= last; ++frame) {
        Picture picture = readAnimationFrame(*file, info, frame, frame & 1, frame & 2 ? 4096 : Picture::kMaxSide);
        for (int64_t i = 0; i < picture.pixelCount(); ++i) sum += picture.pixels[i];
    }
    g_pixelSum = g_pixelSum + sum;
    return 0;
}
