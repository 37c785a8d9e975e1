#include "app/FrameCapture.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "core/ErrorLog.h"
#include "render/PictureWriter.h"
#include "gl/GlApi.h"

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
    pixels.reset(new uint32_t[static_cast<size_t>(w) * static_cast<size_t>(h)]);
}

void FrameCapture::captureTurn() {
    if (!enabled || !pixels) return;
    const long thisTurn = turn++;
    if (thisTurn % every != 0) return;
    // GL rows run bottom-up, as the writer is told.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.get());

    char name[kMaxPath + 32];
    std::snprintf(name, sizeof name, "%s/frame%05d.bmp", directory, saved);
    if (writeBmp(name, pixels.get(), width, height, 1, true)) ++saved;
}
