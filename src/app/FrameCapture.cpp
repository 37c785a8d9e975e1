/*
 * Saves due frames as numbered BMPs and feeds an optional video pipe, both from one read-back per
 * turn. The constructor creates the directory and only then enables saving. beginPhase must run
 * before each phase's captureTurn calls, to size the buffer. Only the first failure is printed.
 */
#include "app/FrameCapture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/ErrorLog.h"
#include "platform/StateDirectory.h"
#include "platform/VideoPipe.h"
#include "render/PictureWriter.h"
#include "render/RenderContext.h"

// An every below 1 becomes 1; an empty dir leaves saving off without marking a failure.
FrameCapture::FrameCapture(const char* dir, int everyK) : every(everyK < 1 ? 1 : everyK) {
    if (!dir || !dir[0]) return;
    // A shortened name would save into another directory: refuse it instead.
    if (std::strlen(dir) > static_cast<size_t>(kMaxPath)) {
        logError(g_errorLog, "Capture directory name longer than %d characters; frames are not saved", kMaxPath);
        reportFailure("the capture directory's name is too long", ENAMETOOLONG);
        return;
    }
    std::snprintf(directory, sizeof directory, "%s", dir);
    int error = 0;
    if (!StateDirectory::makeDirectories(directory, &error)) {
        logError(g_errorLog, "Capture directory %s cannot be made (%s); frames are not saved", directory,
                 std::strerror(error));
        reportFailure("the capture directory cannot be made", error);
        return;
    }
    enabled = true;
}

void FrameCapture::reportFailure(const char* what, int error) {
    if (!failed) {
        std::fprintf(stderr, "halvorine: %s: %s (%s); the capture is not complete\n", directory[0] ? directory : "--capture",
                     what, std::strerror(error));
    }
    failed = true;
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
    // A context of another size than the phase's buffer is skipped, and neither count moves.
    if (!pixels || context.width() != width || context.height() != height) return;
    // turn moves only while saving is on, and it counts across phases; with every 3, turns 0, 3
    // and 6 are saved.
    const bool saveFile = enabled && turn++ % every == 0;
    const bool sendVideo = video && video->isRunning() && phaseTurn % every == 0;
    ++phaseTurn;
    if (!saveFile && !sendVideo) return;
    // GL rows run bottom-up, as the writer and the pipe are told.
    context.readFrame(pixels.get());
    if (sendVideo) video->writeFrame(pixels.get());
    if (!saveFile) return;

    char name[kMaxPath + 32];
    // Names follow saved, so a failed save leaves its number to the next frame.
    std::snprintf(name, sizeof name, "%s/frame%05d.bmp", directory, saved);
    if (writeBmp(name, pixels.get(), width, height, 1, true)) {
        ++saved;
    } else {
        // errno is kept before reportFailure's own calls can change it.
        const int error = errno;
        reportFailure("a frame cannot be saved", error);
    }
}
