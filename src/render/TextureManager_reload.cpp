// Reloading a changed picture file while the show runs: the file is decoded
// once, checked against every entry that came from it, and only then are the
// entries refilled, so a refused file leaves every texture as it was. Each GL
// texture (and cube face) is uploaded once, however many managers share it.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/ErrorLog.h"
#include "render/Picture.h"
#include "render/PictureReader.h"
#include "render/TextureManager.h"
#include "render/TextureRegistry.h"
#include "resources/Archive.h"
#include "resources/TextReport.h"
#include "resources/VirtualFile.h"

namespace {

// The pictures of the file: one, or one per FAN frame; empty when any of them
// cannot be read (the reader has logged why) or has a size no texture takes.
std::vector<Picture> readFrames(const char* name) {
    std::vector<Picture> frames;
    if (!isAnimation(name)) {
        frames.push_back(loadPicture(name, 1, TextureManager::kMaxSide));
    } else {
        std::unique_ptr<VirtualFile> file = openResourceFile(name);
        AnimationInfo info;
        if (!file || file->isFailed() || !readAnimationHeader(*file, info)) return {};
        for (int frame = 0; frame < info.frameCount; ++frame) {
            frames.push_back(readAnimationFrame(*file, info, frame, 1, TextureManager::kMaxSide));
        }
    }
    for (const Picture& picture : frames) {
        if (picture.isEmpty()) return {};
        if (!TextureManager::isUsableSide(picture.width) || !TextureManager::isUsableSide(picture.height)) {
            reportError("txt_WrongTextureSize", name, picture.width, picture.height);
            return {};
        }
    }
    return frames;
}

Picture copyOf(const Picture& source) {
    Picture copy;
    if (!copy.allocate(source.width, source.height)) return copy;
    std::memcpy(copy.pixels.get(), source.pixels.get(), static_cast<size_t>(source.pixelCount()) * sizeof(uint32_t));
    copy.hasAlpha = source.hasAlpha;
    return copy;
}

}  // namespace

bool TextureManager::isLoadedFrom(int index, const char* name) const {
    if (index < 0 || index >= entryCount || !name) return false;
    const Entry& e = entries[static_cast<size_t>(index)];
    if (!e.fromFile) return false;
    if (e.frame < 0) return std::strcmp(e.name, name) == 0;
    // A FAN frame is named after its container and its number.
    const size_t length = std::strlen(name);
    char number[16];
    std::snprintf(number, sizeof number, "%d", e.frame);
    return std::strncmp(e.name, name, length) == 0 && std::strcmp(e.name + length, number) == 0;
}

bool TextureManager::acceptsRefill(const char* name, const std::vector<Picture>& frames) const {
    for (int i = 0; i < entryCount; ++i) {
        if (!isLoadedFrom(i, name)) continue;
        const Entry& e = entries[static_cast<size_t>(i)];
        if (e.frame >= 0 && frames.size() != static_cast<size_t>(entryCount)) {
            logError(g_errorLog, "Texture %s: the animation has %d frames where it had %d; reload what uses it",
                     name, static_cast<int>(frames.size()), entryCount);
            return false;
        }
        const Picture& picture = frames[static_cast<size_t>(std::max(e.frame, 0))];
        if (e.face >= 1 && e.face <= 6 && (picture.width != e.imageWidth || picture.height != e.imageHeight)) {
            logError(g_errorLog, "Texture %s: a cube face of %d x %d cannot become %d x %d; its faces keep their size",
                     name, e.imageWidth, e.imageHeight, picture.width, picture.height);
            return false;
        }
    }
    return true;
}

int TextureManager::refillEntries(const char* name, const std::vector<Picture>& frames,
                                  std::vector<int64_t>& refilled) {
    int count = 0;
    for (int i = 0; i < entryCount; ++i) {
        if (!isLoadedFrom(i, name)) continue;
        Entry& e = entries[static_cast<size_t>(i)];
        Picture picture = copyOf(frames[static_cast<size_t>(std::max(e.frame, 0))]);
        if (picture.isEmpty() || !prepareEntry(e, picture)) continue;
        ++count;
        // A later cube face lives in entry 0's texture.
        const int32_t texture = e.glTexture >= 0 ? e.glTexture : entries[0].glTexture;
        const int64_t key = int64_t(texture) * 8 + e.face;
        if (texture < 0 || std::find(refilled.begin(), refilled.end(), key) != refilled.end()) continue;
        refilled.push_back(key);
        uploadImage(e, picture.pixels.get(), picture.width, picture.height, false, e.face, false);
    }
    return count;
}

int TextureManager::reloadFile(TextureRegistry& registry, const char* name) {
    if (!name) return 0;
    // The managers holding entries from the file, each once.
    std::vector<TextureManager*> users;
    for (int slot = 0; slot < registry.slotCount(); ++slot) {
        TextureManager* texture = registry.textureAt(slot);
        if (!texture || std::find(users.begin(), users.end(), texture) != users.end()) continue;
        for (int i = 0; i < texture->count(); ++i) {
            if (!texture->isLoadedFrom(i, name)) continue;
            users.push_back(texture);
            break;
        }
    }
    if (users.empty()) return 0;

    const std::vector<Picture> frames = readFrames(name);
    if (frames.empty()) return -1;
    for (const TextureManager* texture : users) {
        if (!texture->acceptsRefill(name, frames)) return -1;
    }
    std::vector<int64_t> refilled;
    int count = 0;
    for (TextureManager* texture : users) count += texture->refillEntries(name, frames, refilled);
    return count;
}
