#include "render/PictureReader.h"

#include "resources/Archive.h"
#include "resources/FileType.h"
#include "resources/TextReport.h"
#include "resources/VirtualFile.h"

Picture refusePicture(const char* id, const char* name) {
    reportError(id, name);
    return Picture();
}

Picture readPictureOfType(VirtualFile& file, int type, int rgbaOrder) {
    switch (type) {
        case kFileBmp: return readBmp(file, rgbaOrder);
        case kFileTga: return readTga(file, rgbaOrder);
        case kFileJpg: return readJpeg(file, rgbaOrder);
        default: return Picture();
    }
}

Picture loadPicture(const char* name, int rgbaOrder) {
    std::unique_ptr<VirtualFile> file = openResourceFile(name);
    if (!file || file->isFailed()) return Picture();
    return readPictureOfType(*file, fileTypeOfOpen(name, *file), rgbaOrder);
}

bool isAnimation(const char* name) { return fileTypeOf(name) == kFileFan; }

AnimationInfo readAnimationInfo(const char* name) {
    AnimationInfo info;
    std::unique_ptr<VirtualFile> file = openResourceFile(name);
    if (file && !file->isFailed()) readAnimationHeader(*file, info);
    return info;
}

Picture loadAnimationFrame(const char* name, int rgbaOrder, int frame) {
    std::unique_ptr<VirtualFile> file = openResourceFile(name);
    AnimationInfo info;
    if (!file || file->isFailed() || !readAnimationHeader(*file, info)) return Picture();
    return readAnimationFrame(*file, info, frame, rgbaOrder);
}
