/*
 * Checks picture sizes, logs refusals and opens pictures by name for the format readers. A size
 * must pass both Picture's general limit and the caller's maxSide. Each refusal logs its reason,
 * then yields an empty Picture. The by-name loaders open the resource once and hand the open file
 * to the reader chosen by its type.
 */
#include "render/PictureReader.h"

#include <cstdio>

#include "core/ErrorLog.h"
#include "resources/Archive.h"
#include "resources/FileType.h"
#include "resources/TextReport.h"
#include "resources/VirtualFile.h"

Picture refusePicture(const char* id, const char* name) {
    reportError(id, name);
    return Picture();
}

bool isReadableSize(int64_t width, int64_t height, int maxSide) {
    return Picture::isAcceptableSize(width, height) && width <= maxSide && height <= maxSide;
}

void describeSizeRefusal(char* reason, size_t capacity, int64_t width, int64_t height, int maxSide) {
    // The smaller limit is reported: maxSide 4096 reads "sides of 1 to 4096", while any maxSide
    // above 16384 shows 16384.
    const int side = maxSide < Picture::kMaxSide ? maxSide : Picture::kMaxSide;
    std::snprintf(reason, capacity, "size %lld x %lld, where sides of 1 to %d and at most %lld pixels are read",
                  static_cast<long long>(width), static_cast<long long>(height), side,
                  static_cast<long long>(Picture::kMaxPixels));
}

Picture refuseSize(const char* name, int64_t width, int64_t height, int maxSide) {
    char reason[160];
    describeSizeRefusal(reason, sizeof reason, width, height, maxSide);
    // The detailed size line is logged before the general refusal message.
    logError(g_errorLog, "Picture %s: %s", name, reason);
    return refusePicture("txt_WrongPictureFormat", name);
}

Picture readPictureOfType(VirtualFile& file, int type, int rgbaOrder, int maxSide) {
    switch (type) {
        case kFileBmp: return readBmp(file, rgbaOrder, maxSide);
        case kFileTga: return readTga(file, rgbaOrder, maxSide);
        case kFileJpg: return readJpeg(file, rgbaOrder, maxSide);
        default: return Picture();
    }
}

Picture loadPicture(const char* name, int rgbaOrder, int maxSide) {
    std::unique_ptr<VirtualFile> file = openResourceFile(name);
    if (!file || file->isFailed()) return Picture();
    // The type is found with the file already open, so the reader works on that same open file.
    return readPictureOfType(*file, fileTypeOfOpen(name, *file), rgbaOrder, maxSide);
}

bool isAnimation(const char* name) { return fileTypeOfExtension(name) == kFileFan; }

AnimationInfo readAnimationInfo(const char* name) {
    AnimationInfo info;
    std::unique_ptr<VirtualFile> file = openResourceFile(name);
    // readAnimationHeader resets info first, so on any failure frame count and rate stay 0.
    if (file && !file->isFailed()) readAnimationHeader(*file, info);
    return info;
}

Picture loadAnimationFrame(const char* name, int rgbaOrder, int frame, int maxSide) {
    std::unique_ptr<VirtualFile> file = openResourceFile(name);
    AnimationInfo info;
    if (!file || file->isFailed() || !readAnimationHeader(*file, info)) return Picture();
    return readAnimationFrame(*file, info, frame, rgbaOrder, maxSide);
}
