#include "app/FrameCapture.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "core/ErrorLog.h"
#include "platform/VideoPipe.h"
#include "render/PictureWriter.h"
#include "render/RenderContext.h"

FrameCapture::FrameCapture(const char* dir, int everyK) : every(everyK < 1 ? 1 : everyK) {
    if (!dir || !dir[0]) return;
    // A shortened name would save into another directory: refuse it instead.
    if (std::strlen(dir) > static_cast<size_t>(kMaxPath)) {
        logError(g_errorLog, "Capture directory name longer than %d characters; frames are not saved", kMaxPath);
        return;
    }
    std::snprintf(directory, sizeof directory, "%s", dir);
    ::mkdir(directory, 0755);
    struct stat st{};
    if (::stat(directory, &st) != 0 || !S_ISDIR(st.st_mode)) {
        logError(g_errorLog, "Capture directory %s cannot be made; frames are not saved", directory);
        return;
    }
    enabled = true;
}

void FrameCapture::beginPhase(const RenderContext& context, VideoPipe* videoPipe) {
    video = videoPipe;
    phaseTurn = 0;
    if (!enabled && !video) return;
    width = context.width();
    height = context.height();
    pixels.reset(new uint32_t[static_cast<size_t>(width) * static_cast<size_t>(height)]);
}

void FrameCapture::captureTurn(const RenderContext& context) {
    if (!pixels || context.width() != width || context.height() != height) return;
    const bool saveFile = enabled && turn++ % every == 0;
    const bool sendVideo = video && video->isRunning() && phaseTurn % every == 0;
    ++phaseTurn;
    if (!saveFile && !sendVideo) return;
    // GL rows run bottom-up, as the writer and the pipe are told.
    context.readFrame(pixels.get());
    if (sendVideo) video->writeFrame(pixels.get());
    if (!saveFile) return;

    char name[kMaxPath + 32];
    std::snprintf(name, sizeof name, "%s/frame%05d.bmp", directory, saved);
    if (writeBmp(name, pixels.get(), width, height, 1, true)) ++saved;
}
