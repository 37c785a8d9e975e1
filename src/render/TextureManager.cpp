/*
 * Keeps a manager's entries, loads them from picture or FAN files or creates them empty, and binds
 * the current one to a texture unit. A load passes through setSharingKey, the room check and
 * takeShared before decoding, so an entry that a matching manager in the registry already holds is
 * copied instead of read again. Decoded pictures go through prepareEntry and uploadImage in
 * addPicture. entryCount is the index of the next free entry, and a failing step adds no entry.
 */
#include "render/TextureManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/ErrorLog.h"
#include "render/Picture.h"
#include "render/PictureReader.h"
#include "render/RenderContext.h"
#include "resources/Archive.h"
#include "resources/TextReport.h"
#include "resources/VirtualFile.h"

TextureManager::TextureManager(RenderContext* context) : TextureManager(context, Setup{}) {}

TextureManager::TextureManager(RenderContext* context, const Setup& setup)
    : TextureManager(context, setup, context ? context->textureOptions() : TextureOptions{}) {}

TextureManager::TextureManager(RenderContext* context, const Setup& setup, const TextureOptions& options)
    : renderContext(context),
      registry(context ? &context->textureRegistry() : nullptr),
      textureOptions(options),
      filter(setup.linearOnly ? 2 : options.filter),
      screenDepth(setup.screenDepth),
      texturePlacement(options.mipmapBias),
      entries(static_cast<size_t>(setup.capacity < 1 ? 1 : setup.capacity)) {}

TextureManager::~TextureManager() { releaseEntries(); }

void TextureManager::releaseEntries() {
    // Dropping the holds deletes every GL texture no other manager holds.
    for (Entry& e : entries) e = Entry();
    entryCount = 0;
    if (registry) registry->unregisterTexture(this);
}

int TextureManager::hasColourKey() const { return entryCount > 0 ? entries[0].hasColourKey : 0; }

int TextureManager::hasAlpha() const { return entryCount > 0 ? entries[0].hasAlpha : 0; }

bool TextureManager::checkRoom(const char* name) const {
    // This is the same limit as Entry::name, so a name that passes is copied whole.
    if (std::strlen(name) > static_cast<size_t>(kMaxNameLength)) {
        logError(g_errorLog, "Texture name longer than %d characters: %.64s...", kMaxNameLength, name);
        return false;
    }
    if (entryCount >= capacity()) {
        logError(g_errorLog, "Texture %s: all %d entries are in use", name, capacity());
        return false;
    }
    return true;
}

const TextureManager* TextureManager::findShared(const char* name) const {
    // Sharing needs both the sharing option and a registry; the match uses the name together with
    // the type and parameter set by setSharingKey.
    if (!textureOptions.sharing || !registry) return nullptr;
    return registry->findShared(name, textureType, textureParameter);
}

void TextureManager::setSharingKey(int type, float parameter) {
    textureType = type;
    textureParameter = parameter;
    if (registry) registry->updateKey(this);
}

bool TextureManager::loadTexture(const char* name, bool repeat, int face, int type, float parameter) {
    // The key is set before the null-name check, so even a refused call changes type and
    // parameter.
    setSharingKey(type, parameter);
    if (!name) return false;
    if (!isAnimation(name)) return loadImage(name, repeat, face);

    if (entryCount > 0 && face != 0) {
        logError(g_errorLog, "Texture %s: an animation cannot be a later cube face", name);
        return false;
    }
    std::unique_ptr<VirtualFile> file = openResourceFile(name);
    AnimationInfo info;
    if (!file || file->isFailed() || !readAnimationHeader(*file, info)) return false;
    // The animation replaces whatever the manager held.
    releaseEntries();
    // The frame count becomes the capacity; a 12-frame FAN gives 12 entries whatever Setup asked
    // for.
    entries.assign(static_cast<size_t>(info.frameCount), Entry());
    framesPerSecond = static_cast<float>(info.frameRate);
    for (int frame = 0; frame < info.frameCount; ++frame) {
        // First search with the container's name: only an earlier plain
        // image of that name can match.
        if (takeShared(name)) return true;
        char entryName[kMaxNameLength + 1];
        // A frame entry is named after its container followed by the frame number: fire.fan frame
        // 12 becomes fire.fan12, the form isLoadedFrom matches. A name that would not fit is
        // refused rather than truncated.
        if (std::snprintf(entryName, sizeof entryName, "%s%d", name, frame) >= static_cast<int>(sizeof entryName)) {
            logError(g_errorLog, "Texture name longer than %d characters: %.64s...", kMaxNameLength, name);
            return false;
        }
        Picture picture = readAnimationFrame(*file, info, frame, 1, kMaxSide);
        if (!addPicture(entryName, picture, repeat, face)) return false;
        // addPicture has already advanced the count, so the new entry sits at entryCount - 1.
        entries[static_cast<size_t>(entryCount - 1)].frame = frame;
    }
    return true;
}

bool TextureManager::loadImage(const char* name, bool repeat, int face) {
    if (!checkRoom(name)) return false;
    if (takeShared(name)) return true;
    Picture picture = loadPicture(name, 1, kMaxSide);
    return addPicture(name, picture, repeat, face);
}

bool TextureManager::takeShared(const char* name) {
    // Only an entry the matched manager holds is taken over; otherwise load.
    const TextureManager* shared = findShared(name);
    // The entry comes from the same index, so face k of a cube map shares the matched manager's
    // face k. The copy carries the hold along with it.
    if (!shared || entryCount >= shared->entryCount) return false;
    entries[static_cast<size_t>(entryCount)] = shared->entries[static_cast<size_t>(entryCount)];
    ++entryCount;
    return true;
}

bool TextureManager::addPicture(const char* entryName, Picture& picture, bool repeat, int face) {
    if (picture.isEmpty()) return false;
    Entry& e = entries[static_cast<size_t>(entryCount)];
    std::snprintf(e.name, sizeof e.name, "%s", entryName);
    e.face = face;
    // reloadFile and isLoadedFrom look only at entries marked as loaded from a file.
    e.fromFile = 1;
    if (!prepareEntry(e, picture)) {
        // A refused picture leaves a blank entry and the count unchanged.
        e = Entry();
        return false;
    }
    uploadImage(e, picture.pixels.get(), picture.width, picture.height, repeat, face, true);
    ++entryCount;
    return true;
}

bool TextureManager::createTexture(const char* name, int width, int height, int colourKey, int alpha, bool repeat,
                                   int face, int type, float parameter) {
    setSharingKey(type, parameter);
    if (!name || !checkRoom(name)) return false;
    // Only the range is checked here, not whether the sides are powers of two.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        reportError("txt_WrongTextureSize", name, width, height);
        return false;
    }
    Entry& e = entries[static_cast<size_t>(entryCount)];
    std::snprintf(e.name, sizeof e.name, "%s", name);
    e.face = face;
    e.hasColourKey = colourKey ? 1 : 0;
    e.hasAlpha = alpha ? 1 : 0;
    e.imageWidth = width;
    e.imageHeight = height;
    e.format = chooseFormat(e.hasColourKey, e.hasAlpha);
    // updateTexture works on a copy of the caller's pixels in this buffer.
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (scratch.size() < pixels) scratch.resize(pixels);
    // With null pixels the GL texture gets storage only until updateTexture fills it. fromFile
    // stays 0, so reloadFile leaves this entry alone.
    uploadImage(e, nullptr, width, height, repeat, face, true);
    ++entryCount;
    return true;
}

void TextureManager::updateTexture(const uint32_t* pixels, int index, int face) {
    if (!pixels || index < 0 || index >= entryCount) return;
    Entry& e = entries[static_cast<size_t>(index)];
    const size_t count = static_cast<size_t>(e.imageWidth) * static_cast<size_t>(e.imageHeight);
    if (count == 0) return;
    if (scratch.size() < count) scratch.resize(count);
    std::memcpy(scratch.data(), pixels, count * sizeof(uint32_t));
    // prepareAlpha and uploadImage work in place, so they get the copy.
    prepareAlpha(scratch.data(), static_cast<int64_t>(count), e.hasColourKey, e.hasAlpha);
    // With isNew false the entry's own GL texture is refilled instead of a new one being made.
    uploadImage(e, scratch.data(), e.imageWidth, e.imageHeight, false, face, false);
}

int TextureManager::currentFrame() const {
    if (entryCount < 2) return 0;
    const double speed = textureOptions.animationSpeed;
    if (speed == 0.0 || !std::isfinite(speed)) return 0;
    // At time 2.5 s, 10 frames per second, speed 1 and 4 entries, floor(25) = 25 and 25 mod 4 = 1.
    // At time -0.15, floor(-1.5) = -2, and the wrap below turns that into 2.
    const double frame = std::floor(static_cast<double>(texturePlacement.time()) * framesPerSecond / speed);
    if (!std::isfinite(frame)) return 0;
    double wrapped = std::fmod(frame, static_cast<double>(entryCount));
    if (wrapped < 0) wrapped += entryCount;
    const int index = static_cast<int>(wrapped);
    // The clamp covers a wrapped value that rounds up to entryCount.
    return index < entryCount ? index : entryCount - 1;
}

void TextureManager::bindToUnit(int unit) {
    if (!renderContext) return;
    const int frame = currentFrame();
    // With no entries currentFrame returns 0, which is not below the count, so the unit is
    // switched off.
    const int32_t texture = frame < entryCount ? entries[static_cast<size_t>(frame)].glTexture : -1;
    if (texture < 0) {
        renderContext->bindTexture(unit, nullptr, 0);
        return;
    }
    renderContext->bindTexture(unit, &texturePlacement, static_cast<unsigned>(texture));
}
