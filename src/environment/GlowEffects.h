// GlowEffects: the light effects drawn over the rendered scene. Every light
// with a flare texture gets a textured, camera-facing flare; every sun gets a
// chain of lens-flare elements along the line from the sun through its mirror
// point, and a glare over the whole view that grows as the sun nears the
// point where the chain's far end sits on the view centre. Each effect fades
// in while its light is visible (not hidden in the depth buffer) and out while
// it is hidden; the fades are kept here, one per light, in a table sorted by
// the light's address (the lights belong to the World's objects and live as
// long as it). Effects are collected as
// textured quads in view space during the frame and drawn additively at its
// end from one vertex buffer.
//
// The World owns one, fills its flare elements and glow textures from the
// effects script, and the frame calls begin, collect (once per object, with
// its flare lights and texture table) and end, in this order. Main thread,
// with the render context's GL context current.
//
// Failure contract: an AddGlow or AddFlare past its table, or whose texture
// cannot be loaded, is refused with a log line. Quads past the capacity are
// left out (logged once). A light at or behind the near plane adds no quads
// (its fade still moves), and a lens radius of 0 or less gives no glare. The
// fade table holds 4096 lights without growing; past that it grows once per
// new light (logged once).
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "motion/Vector3.h"

class Light;
class RenderContext;
class TextureManager;

// What the frame's settings say about the effects, filled by the World.
struct GlowOptions {
    float glowSize = 1.0f;      // flare size = this x light intensity
    float lensRadius = 1.0f;    // glare reaches 0 at this distance from the view centre
    float lensStrength = 1.0f;  // glare at the view centre
};

class GlowEffects {
public:
    static constexpr int kMaxGlowTextures = 10;
    static constexpr int kMaxElements = 20;
    // Lights with effects in the previous frame above which the depth of the
    // whole view is read once instead of one pixel per light.
    static constexpr int kDepthCaptureLights = 500;
    // Fade per unit of the light's frame time.
    static constexpr float kFadeRate = 0.2f;
    static constexpr int kFadeCapacity = 4096;

    // One element of the lens-flare chain.
    struct FlareElement {
        TextureManager* texture;
        float size;      // times the flare size
        float position;  // along the line from the sun (0) to its mirror point (1)
        float red, green, blue, alpha;  // colour times intensity; alpha 1
    };

    // The World passes a quadCapacity of 4096 and the screen size (the
    // render context's; kept for the World's call).
    GlowEffects(RenderContext* context, int quadCapacity, int width, int height);
    ~GlowEffects();
    GlowEffects(const GlowEffects&) = delete;
    GlowEffects& operator=(const GlowEffects&) = delete;

    // Loads a texture into the next glow slot (the frame does not draw them).
    bool addGlow(const char* textureName);
    // Appends a lens-flare element with colour (red, green, blue) x intensity.
    bool addFlare(const char* textureName, float size, float position, float red, float green, float blue,
                  float intensity);

    // Once per frame after the scene's geometry: view-space drawing, additive,
    // no depth test; the depth copy when many lights had effects; no quads.
    void begin(const GlowOptions& options);
    // One object's flare lights; a light's flare texture indexes textures
    // (the object's texture table).
    void collect(std::span<const Light* const> lights, std::span<const std::unique_ptr<TextureManager>> textures);
    // One light; flareTexture is its flare's texture (null: none). Its fade
    // moves by +/- frameDelta x kFadeRate, held to 0..1.
    void collectLight(const Light& light, TextureManager* flareTexture);
    // Draws the quads in order, then the glare (held to full white).
    void end();
    // A new scene: every light's fade is back at 1 and no light had effects
    // in the last frame (the table keeps its room).
    void restart() {
        fades.clear();
        flaresDrawn = 0;
    }

    int glowCount() const { return static_cast<int>(glowTextures.size()); }
    int elementCount() const { return static_cast<int>(elements.size()); }
    const FlareElement& element(int i) const { return elements[static_cast<size_t>(i)]; }
    int quadCapacity() const { return capacity; }
    int quadCount() const { return quads; }
    // Corner k (0..3) of quad q, in view space.
    Vector3 quadCorner(int q, int k) const;
    const float* quadColour(int q) const { return &colours[static_cast<size_t>(q) * 4]; }
    const TextureManager* quadTexture(int q) const { return quadTextures[static_cast<size_t>(q)]; }
    float glareValue() const { return glare; }
    int flaresDrawnCount() const { return flaresDrawn; }
    // The fade of light's effects: 1 until it is first collected.
    float fadeOf(const Light& light) const;
    // Every light's fade back to 1, as before its first collection.
    void forgetFades() { fades.clear(); }

private:
    struct LightFade {
        const Light* light;
        float fade;
    };

    std::unique_ptr<TextureManager> loadTexture(const char* name) const;
    // The light's entry, made at fade 1 when it has none.
    float& fadeEntry(const Light& light);
    // The rotation of a quad at view-space point p (radians).
    float angleAt(const Vector3& p) const;
    void addQuad(const Vector3& centre, float halfSize, float angle, const float colour[4],
                 TextureManager* texture);
    void addSunEffects(const Vector3& sun, float size, float fade, float angle);
    void writeGlareQuad(int slot);

    RenderContext* context;
    int capacity;
    std::vector<std::unique_ptr<TextureManager>> glowTextures;
    std::vector<std::unique_ptr<TextureManager>> elementTextures;
    std::vector<FlareElement> elements;

    // Quads: 4 corners each, plus one slot for the glare.
    std::vector<float> positions;     // 3 per corner
    std::vector<float> texCoords;     // 2 per corner: (0, 0), (1, 0), (0, 1), (1, 1)
    std::vector<float> colours;       // 4 per quad
    std::vector<TextureManager*> quadTextures;
    int quads = 0;
    int vertexBuffer = -1;
    bool reportedFull = false;
    std::vector<LightFade> fades;  // sorted by light address
    bool reportedFadesGrow = false;

    GlowOptions frameOptions;
    float nearLimit = 0.0f;  // the camera's near plane this frame
    float glare = 0.0f;
    int flaresDrawn = 0;
};
