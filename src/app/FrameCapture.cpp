#include "app/FrameCapture.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "app/ErrorLog.h"
#include "render/gl/GlApi.h"
#include "resources/OutputFile.h"

namespace {

void putLe(unsigned char* p, unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

FrameCapture::FrameCapture(const char* dir, int everyK) : every(everyK < 1 ? 1 : everyK) {
    if (!dir || !dir[0]) return;
    std::snprintf(directory, sizeof directory, "%s", dir);
    ::mkdir(directory, 0755);
    struct stat st{};
    if (::stat(directory, &st) != 0 || !S_ISDIR(st.st_mode)) {
        logError(g_errorLog, "Capture directory %s cannot be made; frames are not saved", directory);
        return;
    }
    enabled = true;
}

void FrameCapture::beginPhase(int w, int h) {
    if (!enabled || w <= 0 || h <= 0) return;
    width = w;
    height = h;
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~static_cast<size_t>(3);
    pixels.reset(new unsigned char[stride * static_cast<size_t>(h)]);
}

void FrameCapture::captureTurn() {
    if (!enabled || !pixels) return;
    const long thisTurn = turn++;
    if (thisTurn % every != 0) return;
    const unsigned stride = (static_cast<unsigned>(width) * 3 + 3) & ~3u;
    const unsigned imageSize = stride * static_cast<unsigned>(height);
    // GL rows run bottom-up like BMP rows; 4-byte packing matches BMP padding.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.ReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, pixels.get());

    char name[kMaxPath + 32];
    std::snprintf(name, sizeof name, "%s/frame%05d.bmp", directory, saved);
    OutputFile out(name, true);
    if (!out.isOpen()) {
        logError(g_errorLog, "Cannot write %s", name);
        return;
    }
    unsigned char header[54] = {'B', 'M'};
    putLe(header + 2, 54 + imageSize, 4);
    putLe(header + 10, 54, 4);
    putLe(header + 14, 40, 4);
    putLe(header + 18, static_cast<unsigned>(width), 4);
    putLe(header + 22, static_cast<unsigned>(height), 4);
    putLe(header + 26, 1, 2);
    putLe(header + 28, 24, 2);
    putLe(header + 34, imageSize, 4);
    out.write(header, 1, sizeof header);
    out.write(pixels.get(), 1, imageSize);
    ++saved;
}
