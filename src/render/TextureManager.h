// TextureManager: one texture of the engine, uploaded to OpenGL: a single
// image, the six faces of a cube map, or the frames of a FAN animation. It
// decodes the images, prepares their alpha (colour key, opaque fill), can turn
// a grey height map into a normal map, chooses the GL internal format from the
// texture settings, builds the mipmap chain with the configured reduction,
// shares an already uploaded texture of the same name instead of loading it
// twice, and binds the right frame to a texture unit.
//
// Owned by whatever draws with it (an object's texture table, terrain,
// particles, glow, the overlay, the menu); the RenderContext it was built with
// must outlive it. The manager registers its GL textures in that context's
// TextureRegistry itself (the context only keeps the registry). A GL texture is
// held by every manager whose entries carry it (its creator and every manager
// that shared it) and deleted when the last of them lets go. Main thread, with
// the GL context current.
//
// Failure contract: an image that cannot be read or has an unusable size logs
// the reader's or txt_WrongTextureSize's message, adds no entry and stops the
// loading of that call; load and create return false then.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "motion/TexturePlacement.h"
#include "render/TextureOptions.h"

class Picture;
class RenderContext;
class TextureRegistry;
struct GlTextureHold;

class TextureManager {
public:
    static constexpr int kMaxNameLength = 255;
    static constexpr int kMaxSide = 4096;   // sides are powers of two up to this
    static constexpr int kMaxLevels = 13;   // mipmap levels of the largest image
    static constexpr int kTypeNormalMap = 3;  // texture type: normal map from heights

    // One image; the entry of a later cube face carries no GL texture of its own.
    struct Entry {
        int32_t glTexture = -1;  // GL texture name, -1 for none
        int32_t width = 0;       // uploaded base level
        int32_t height = 0;
        int32_t imageWidth = 0;   // the image as loaded or created, before reduction
        int32_t imageHeight = 0;
        int32_t hasColourKey = 0;  // some pixel had the colorkey colour
        int32_t hasAlpha = 0;      // the picture had an alpha channel
        int32_t format = 0;        // internal format code, 0 to 7 (chooseFormat)
        int32_t face = 0;          // face code it went to: 0 2D, 1 to 6 a cube face
        int32_t frame = -1;        // FAN frame it holds, -1 for a single image
        int32_t fromFile = 0;      // 1: pixels from a picture file (name, or the FAN name before frame)
        char name[kMaxNameLength + 1] = {};  // file name, or FAN name and frame number
        std::shared_ptr<const GlTextureHold> hold;  // null when glTexture is -1
    };

    // What a manager is made for.
    struct Setup {
        int capacity = 1;         // entries, at least 1: 6 for a cube map, more for an animation
        bool linearOnly = false;  // filter mode 2 whatever the options say
        int screenDepth = 0;      // non-zero: the format follows the options' colourBits, uncompressed
    };

    // Without options of its own the manager takes the context's
    // (TextureOptions defaults without a context). A null context uploads nothing.
    explicit TextureManager(RenderContext* context);  // one entry, the options' filter
    TextureManager(RenderContext* context, const Setup& setup);
    TextureManager(RenderContext* context, const Setup& setup, const TextureOptions& options);
    ~TextureManager();
    TextureManager(const TextureManager&) = delete;
    TextureManager& operator=(const TextureManager&) = delete;

    // Loads an image file (every frame of a FAN file) into the next entry
    // (entries). Face 0 is a 2D texture, 1 to 6 the cube faces -X, +X, -Z, +Z,
    // +Y, -Y. Returns true when every image was added.
    bool loadTexture(const char* name, bool repeat, int face, int type, float parameter);
    // Adds an entry of the given size whose pixels come later through updateTexture.
    bool createTexture(const char* name, int width, int height, int hasColourKey, int hasAlpha, bool repeat,
                       int face, int type, float parameter);
    // Replaces entry index's image with pixels of the size it was created or
    // loaded with (imageWidth × imageHeight; red, green, blue, alpha bytes),
    // prepared and reduced like a loaded image. The caller's pixels are not
    // changed. An index out of range is ignored.
    void updateTexture(const uint32_t* pixels, int index, int face);
    // Binds the current frame's entry, with this texture's placement, to a
    // texture unit; an entry without a GL texture switches the unit off.
    void bindToUnit(int unit);

    // The flags of entry 0; 0 when nothing is loaded.
    int hasColourKey() const;
    int hasAlpha() const;

    // The frame bindToUnit shows: with two or more entries the placement time
    // × frame rate / the options' animation speed, floored, taken modulo the count (so negative
    // times cycle backwards); else 0.
    int currentFrame() const;

    int count() const { return entryCount; }
    int capacity() const { return static_cast<int>(entries.size()); }
    const Entry& entry(int index) const { return entries[static_cast<size_t>(index)]; }
    int type() const { return textureType; }
    float parameter() const { return textureParameter; }
    float frameRate() const { return framesPerSecond; }
    int filterMode() const { return filter; }
    const TextureOptions& options() const { return textureOptions; }
    TexturePlacement& placement() { return texturePlacement; }
    const TexturePlacement& placement() const { return texturePlacement; }

    // --- A changed picture file (between frames) --------------------------------
    // Reads the picture file name again and refills, in place, every entry of
    // the registry's managers that was loaded from it (a FAN container: every
    // frame), prepared and reduced as a load does (colour key, alpha, normal
    // map, mipmap chain); the GL textures keep their names, so every manager
    // that shares one sees the new pixels. Entries made by createTexture
    // (overlay images, fonts) are not touched. Refused, with a log line naming
    // the file and nothing changed: a file that cannot be read, a side that is
    // not a power of two up to kMaxSide, a cube face whose size differs from
    // what it had (the other faces keep theirs), a FAN container whose frame
    // count changed. Returns the entries refilled (0: no texture came from
    // that file), or -1 when refused.
    static int reloadFile(TextureRegistry& registry, const char* name);
    // Whether entry index was loaded from the picture file name.
    bool isLoadedFrom(int index, const char* name) const;

    // --- Pixel work, shared with the benchmarks and tests ---------------------
    // The GL internal format code (0 to 7) for an image with these flags.
    int chooseFormat(int hasColourKey, int hasAlpha) const;
    // Halves an image in place: each output byte is the sum of the four block
    // bytes each shifted right by 2; a side of 1 stays 1.
    static void halveImage(uint32_t* pixels, int& width, int& height);
    // Whether a side is one a texture takes: a power of two up to kMaxSide.
    static bool isUsableSide(int side) { return side >= 1 && side <= kMaxSide && (side & (side - 1)) == 0; }
    // Whether no pixel has two colour bytes more than 10 apart.
    static bool isGrey(const uint32_t* pixels, int64_t count);
    // Replaces a height map (red, green, blue, alpha bytes) by its normal map
    // with bump scale (finite); edges wrap; alpha is kept.
    static void makeNormalMap(uint32_t* pixels, int width, int height, float scale);

private:
    bool loadImage(const char* name, bool repeat, int face);
    // First sharing search: takes over the matched manager's entry of the
    // next index, when it holds one.
    bool takeShared(const char* name);
    // Prepares and uploads a decoded picture into the next entry.
    bool addPicture(const char* entryName, Picture& picture, bool repeat, int face);
    // The registration to share for name (see TextureRegistry), or null.
    const TextureManager* findShared(const char* name) const;
    // Type and parameter of the next load, told to the registry. Entry 0 is
    // only written while the count is 0, when this manager holds no
    // registration, so its name needs no such report.
    void setSharingKey(int type, float parameter);
    bool checkRoom(const char* name) const;
    // Size check, colour key, alpha preparation and the normal-map step.
    bool prepareEntry(Entry& entry, Picture& picture);
    // The mipmap chain of an image (pixels null: storage only). isNew: a new
    // GL texture is created (or shared), else the entry's own is refilled.
    // Works in place on pixels.
    void uploadImage(Entry& entry, uint32_t* pixels, int width, int height, bool repeat, int face, bool isNew);
    bool createGlTexture(Entry& entry, unsigned target, bool repeat);
    void releaseEntries();
    // The refused sizes of reloadFile for this manager's entries from name
    // (frames: the picture, or one per FAN frame); true when all fit.
    bool acceptsRefill(const char* name, const std::vector<Picture>& frames) const;
    // Refills this manager's entries from name; GL textures listed in
    // refilled are not uploaded again, and the ones uploaded are added.
    int refillEntries(const char* name, const std::vector<Picture>& frames, std::vector<int64_t>& refilled);
    // Key pixels become transparent black and the rest opaque; without a key
    // and without alpha every pixel becomes opaque.
    void prepareAlpha(uint32_t* pixels, int64_t count, int hasColourKey, int hasAlpha) const;

    RenderContext* renderContext;
    TextureRegistry* registry;  // the context's; null without one
    TextureOptions textureOptions;
    int filter;
    int screenDepth;
    int textureType = 0;
    float textureParameter = 1.0f;
    TexturePlacement texturePlacement;
    int entryCount = 0;
    float framesPerSecond = 0.0f;
    std::vector<Entry> entries;
    std::vector<uint32_t> scratch;  // updateTexture's working copy, sized by createTexture
};
