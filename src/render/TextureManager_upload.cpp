// Texture preparation and upload: format choice, alpha preparation, the
// normal map from heights, and the mipmap chain.
//
// The chain starts with the full image. The first `texturereduction` halvings
// are never uploaded, and an image larger than the driver's limit is halved
// until it fits; the first level that is uploaded becomes level 0 and every
// further halving the next level, down to 1 × 1 (or one level only, for the
// filter modes without mipmaps). Halving works in place. Pixels go to GL as
// red, green, blue, alpha bytes for every internal format: GL drops the alpha
// of the RGB formats itself, so the texture is the same as if three bytes a
// pixel had been sent, without a conversion pass.
#include <cmath>

#include "core/ErrorLog.h"
#include "render/Picture.h"
#include "render/RenderContext.h"
#include "render/TextureManager.h"
#include "gl/GlApi.h"
#include "resources/TextReport.h"

// Holds one GL texture; the last holder to let go deletes it.
struct GlTextureHold {
    explicit GlTextureHold(GLuint n) : name(n) {}
    ~GlTextureHold() { gl.DeleteTextures(1, &name); }
    GlTextureHold(const GlTextureHold&) = delete;
    GlTextureHold& operator=(const GlTextureHold&) = delete;
    GLuint name;
};

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kColourBits = 0x00FFFFFFu;

// GL targets by face code: 0 2D, 1 to 6 the cube faces -X, +X, -Z, +Z, +Y, -Y.
GLenum faceTarget(int face) {
    static const GLenum kFaces[7] = {GL_TEXTURE_2D,
                                     GL_TEXTURE_CUBE_MAP_NEGATIVE_X_ARB,
                                     GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB,
                                     GL_TEXTURE_CUBE_MAP_NEGATIVE_Z_ARB,
                                     GL_TEXTURE_CUBE_MAP_POSITIVE_Z_ARB,
                                     GL_TEXTURE_CUBE_MAP_POSITIVE_Y_ARB,
                                     GL_TEXTURE_CUBE_MAP_NEGATIVE_Y_ARB};
    return kFaces[face];
}

GLint internalFormatOf(int code, const GlCapabilities& caps) {
    switch (code) {
        case 0: return GL_RGB5;
        case 1: return GL_RGB8;
        case 2: return GL_RGB5_A1;
        case 3: return GL_RGBA4;
        case 4: return GL_RGBA8;
        case 5: return caps.compressedRgbFormat ? caps.compressedRgbFormat : GL_RGB5;
        case 6: return caps.compressedAlphaFormat ? caps.compressedAlphaFormat : GL_RGB5_A1;
        default: return caps.compressedAlphaFormat ? caps.compressedAlphaFormat : GL_RGBA4;
    }
}

}  // namespace

int TextureManager::chooseFormat(int colourKey, int alpha) const {
    int bits = screenDepth ? textureOptions.colourBits : textureOptions.textureBits;
    bool compression = screenDepth ? false : textureOptions.compression;
    if (textureType == kTypeNormalMap) {
        bits = 32;
        compression = false;
    }
    if (colourKey) return compression ? 6 : bits == 16 ? 2 : 4;
    if (alpha) return compression ? 7 : bits == 16 ? 3 : 4;
    return compression ? 5 : bits == 16 ? 0 : 1;
}

void TextureManager::prepareAlpha(uint32_t* pixels, int64_t count, int colourKey, int alpha) const {
    const uint32_t key = static_cast<uint32_t>(textureOptions.colourKey) & kColourBits;
    if (colourKey) {
        for (int64_t i = 0; i < count; ++i) pixels[i] = (pixels[i] & kColourBits) == key ? 0 : pixels[i] | kOpaque;
    } else if (!alpha) {
        for (int64_t i = 0; i < count; ++i) pixels[i] |= kOpaque;
    }
}

bool TextureManager::prepareEntry(Entry& e, Picture& picture) {
    if (!isUsableSide(picture.width) || !isUsableSide(picture.height)) {
        reportError("txt_WrongTextureSize", e.name, picture.width, picture.height);
        return false;
    }
    // The key is compared with the low 24 bits as decoded: blue in the high
    // byte, red in the low one.
    const uint32_t key = static_cast<uint32_t>(textureOptions.colourKey) & kColourBits;
    const int64_t count = picture.pixelCount();
    uint32_t* pixels = picture.pixels.get();
    int colourKey = 0;
    for (int64_t i = 0; i < count && !colourKey; ++i) colourKey = (pixels[i] & kColourBits) == key;
    e.hasAlpha = picture.hasAlpha;
    e.format = chooseFormat(colourKey, picture.hasAlpha);
    prepareAlpha(pixels, count, colourKey, picture.hasAlpha);
    if (textureType == kTypeNormalMap) {
        colourKey = 0;
        if (isGrey(pixels, count)) {
            // The scale comes from object files: one that is not a number would
            // turn every normal into NaN, so it is taken as 0 (flat).
            float scale = textureParameter;
            if (!std::isfinite(scale)) {
                logWarning(g_errorLog, "Texture %s: bump scale %g is not a finite number; the normal map is flat",
                           e.name, static_cast<double>(scale));
                scale = 0.0f;
            }
            makeNormalMap(pixels, picture.width, picture.height, scale);
        }
    }
    e.hasColourKey = colourKey;
    e.imageWidth = picture.width;
    e.imageHeight = picture.height;
    return true;
}

bool TextureManager::isGrey(const uint32_t* pixels, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        const int r = pixels[i] & 255, g = (pixels[i] >> 8) & 255, b = (pixels[i] >> 16) & 255;
        if (std::abs(r - g) > 10 || std::abs(g - b) > 10 || std::abs(r - b) > 10) return false;
    }
    return true;
}

void TextureManager::makeNormalMap(uint32_t* pixels, int width, int height, float scale) {
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<float> heights(count);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = pixels[i];
        heights[i] = static_cast<float>((p & 255) + ((p >> 8) & 255) + ((p >> 16) & 255)) / 3.0f / 255.0f;
    }
    for (int y = 0; y < height; ++y) {
        const size_t row = static_cast<size_t>(y) * width;
        const size_t below = static_cast<size_t>((y + 1) % height) * width;
        for (int x = 0; x < width; ++x) {
            const float h = heights[row + x];
            const float du = scale * (h - heights[row + (x + 1) % width]);
            const float dv = scale * (h - heights[below + x]);
            const float l = 1.0f / std::sqrt(du * du + dv * dv + 1.0f);
            const uint32_t red = static_cast<uint32_t>(128 + static_cast<int>(127.0f * du * l));
            const uint32_t green = static_cast<uint32_t>(128 + static_cast<int>(127.0f * dv * l));
            const uint32_t blue = static_cast<uint32_t>(128 + static_cast<int>(127.0f * l));
            uint32_t& p = pixels[row + x];
            p = (p & kOpaque) | red | green << 8 | blue << 16;
        }
    }
}

void TextureManager::halveImage(uint32_t* pixels, int& width, int& height) {
    const int w = width > 1 ? width / 2 : 1;
    const int h = height > 1 ? height / 2 : 1;
    // A side of 1 is not halved: the block repeats that column or row.
    const int nextColumn = width > 1 ? 1 : 0;
    const size_t nextRow = height > 1 ? static_cast<size_t>(width) : 0;
    const int columnStep = width > 1 ? 2 : 1;
    // Each output pixel lies at or before its block, so the work runs forwards in place.
    uint32_t* out = pixels;
    for (int y = 0; y < h; ++y) {
        const uint32_t* top = pixels + (height > 1 ? static_cast<size_t>(2 * y) * width : 0);
        const uint32_t* bottom = top + nextRow;
        for (int x = 0, sx = 0; x < w; ++x, sx += columnStep) {
            // Each byte shifted right by 2 before the sum: four of them never carry.
            *out++ = ((top[sx] >> 2) & 0x3F3F3F3Fu) + ((top[sx + nextColumn] >> 2) & 0x3F3F3F3Fu) +
                     ((bottom[sx] >> 2) & 0x3F3F3F3Fu) + ((bottom[sx + nextColumn] >> 2) & 0x3F3F3F3Fu);
        }
    }
    width = w;
    height = h;
}

bool TextureManager::createGlTexture(Entry& e, unsigned target, bool repeat) {
    // Second sharing search, with the entry's own name.
    if (const TextureManager* shared = findShared(e.name)) {
        const Entry& first = shared->entries[0];
        if (first.glTexture >= 0) {
            e.glTexture = first.glTexture;
            e.hold = first.hold;
            e.width = first.width;
            e.height = first.height;
            return false;
        }
    }
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLuint name = 0;
    gl.GenTextures(1, &name);
    e.glTexture = static_cast<int32_t>(name);
    e.hold = std::make_shared<const GlTextureHold>(name);
    gl.BindTexture(target, name);
    registry->registerTexture(this);
    const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP;
    gl.TexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
    gl.TexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
    static const GLint kMag[6] = {GL_NEAREST, GL_NEAREST, GL_LINEAR, GL_LINEAR, GL_LINEAR, GL_LINEAR};
    static const GLint kMin[6] = {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR,
                                  GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR};
    const int mode = filter >= 0 && filter <= 5 ? filter : 2;
    gl.TexParameteri(target, GL_TEXTURE_MAG_FILTER, kMag[mode]);
    gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, kMin[mode]);
    const float anisotropy = renderContext->anisotropy();
    if (mode == 5 && renderContext->capabilities().anisotropicFilter && anisotropy > 1.0f) {
        gl.TexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
    }
    return true;
}

void TextureManager::uploadImage(Entry& e, uint32_t* pixels, int width, int height, bool repeat, int face,
                                 bool isNew) {
    if (!renderContext) return;
    const GlCapabilities& caps = renderContext->capabilities();
    // Without cube maps every face code means 2D; unknown codes too.
    const int faceCode = caps.cubeMap && face >= 1 && face <= 6 ? face : 0;
    const GLenum bindTarget = faceCode ? GL_TEXTURE_CUBE_MAP_ARB : GL_TEXTURE_2D;
    const GLenum imageTarget = faceTarget(faceCode);
    const int maxSize = faceCode ? caps.maxCubeMapSize : caps.maxTextureSize;
    // A later cube face goes into entry 0's texture; an update into the
    // entry's own (or entry 0's, for a later face).
    const bool intoFirst = faceCode && &e != &entries[0] && (!isNew || entryCount > 0);
    const bool create = isNew && !intoFirst;
    const int32_t existing = intoFirst ? entries[0].glTexture : e.glTexture;
    if (!create && existing < 0) return;
    const GLint internalFormat = internalFormatOf(e.format, caps);
    const int levels = filter == 1 || filter >= 3 ? kMaxLevels : 1;
    const int reduction = textureOptions.reduction;

    // Uploads bind textures directly: the binding of the target is put back
    // afterwards, so what the render context believes is bound stays true.
    GLint previous = 0;
    gl.GetIntegerv(faceCode ? GL_TEXTURE_BINDING_CUBE_MAP_ARB : GL_TEXTURE_BINDING_2D, &previous);
    int uploaded = 0;
    for (int step = 0;;) {
        if (uploaded == 0 && step >= reduction && width <= maxSize && height <= maxSize) {
            if (create) {
                if (!createGlTexture(e, bindTarget, repeat)) break;  // shared: nothing to upload
            } else {
                gl.BindTexture(bindTarget, static_cast<GLuint>(existing));
            }
            gl.TexImage2D(imageTarget, 0, internalFormat, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
            e.width = width;
            e.height = height;
            uploaded = 1;
        }
        if (uploaded >= levels || (width == 1 && height == 1) || step + 1 > kMaxLevels) break;
        if (pixels) {
            halveImage(pixels, width, height);
        } else {
            width = width > 1 ? width / 2 : 1;
            height = height > 1 ? height / 2 : 1;
        }
        ++step;
        if (uploaded > 0) {
            gl.TexImage2D(imageTarget, uploaded, internalFormat, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
            ++uploaded;
        }
    }
    gl.BindTexture(bindTarget, static_cast<GLuint>(previous));
}
