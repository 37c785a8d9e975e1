// Flares and glare. Visibility of a light is one depth read at its projected
// pixel (or a read of the captured depth when many lights had effects the
// frame before); the fade moves by the light's frame time. A light's fade is
// found by binary search in the table sorted by address; a light seen for the
// first time is inserted in place. A quad at view
// point p = (x, y, z) with half-size h is turned by the angle
// (P0 x)/z + (P5 y / 2)/z, P0 and P5 the projection's scales, so flares spin
// gently as they cross the view.
//
// Sun effects: the mirror point of a sun at e = (x, y, z) is (1 - x, 1 - y, z)
// (the chain and the glare of the existing effect scripts are tuned to it);
// the glare is (radius - r) x strength / radius x fade, r the distance of the
// mirror point's projection from the view centre, and the chain elements sit
// at e + position x (mirror - e).
//
// The glare quad covers the view with the corners (-1, -1, 1) ... (1, 1, 1),
// scaled along their own rays to lie beyond the near plane when that plane is
// at 1 or further: the same screen rectangle, not clipped away.
#include "environment/GlowEffects.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/ErrorLog.h"
#include "motion/Light.h"
#include "render/RenderContext.h"
#include "render/TextureManager.h"

namespace {

constexpr float kCornerTexCoords[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
constexpr float kMinNear = 1e-6f;

// The order of the fade table.
template <class Entry>
bool beforeLight(const Entry& entry, const Light* light) {
    return std::less<const Light*>()(entry.light, light);
}

}  // namespace

GlowEffects::GlowEffects(RenderContext* renderContext, int quadCapacity, int /*width*/, int /*height*/)
    : context(renderContext),
      capacity(std::max(quadCapacity, 0)),
      positions(static_cast<size_t>(capacity + 1) * 12, 0.0f),
      texCoords(static_cast<size_t>(capacity + 1) * 8),
      colours(static_cast<size_t>(capacity) * 4, 0.0f),
      quadTextures(static_cast<size_t>(capacity), nullptr) {
    fades.reserve(kFadeCapacity);
    glowTextures.reserve(kMaxGlowTextures);
    elementTextures.reserve(kMaxElements);
    elements.reserve(kMaxElements);
    for (int q = 0; q <= capacity; ++q) std::copy_n(kCornerTexCoords, 8, &texCoords[static_cast<size_t>(q) * 8]);
    if (!context) return;
    VertexArrays arrays;
    arrays.positions = positions.data();
    arrays.textureSets[0] = texCoords.data();
    vertexBuffer = context->createVertexBuffer(1, (capacity + 1) * 4, arrays);
}

GlowEffects::~GlowEffects() {
    if (context) context->releaseVertexBuffer(vertexBuffer);
}

std::unique_ptr<TextureManager> GlowEffects::loadTexture(const char* name) const {
    if (!context || !name) return nullptr;
    auto texture = std::make_unique<TextureManager>(context);
    if (!texture->loadTexture(name, false, 0, 0, 1.0f)) return nullptr;
    return texture;
}

bool GlowEffects::addGlow(const char* textureName) {
    if (glowCount() >= kMaxGlowTextures) {
        logError(g_errorLog, "AddGlow: room for %d glow textures only; %s is refused", kMaxGlowTextures,
                 textureName ? textureName : "(none)");
        return false;
    }
    std::unique_ptr<TextureManager> texture = loadTexture(textureName);
    if (!texture) {
        logError(g_errorLog, "AddGlow: the texture %s cannot be loaded", textureName ? textureName : "(none)");
        return false;
    }
    glowTextures.push_back(std::move(texture));
    return true;
}

bool GlowEffects::addFlare(const char* textureName, float size, float position, float red, float green,
                           float blue, float intensity) {
    if (elementCount() >= kMaxElements) {
        logError(g_errorLog, "AddFlare: room for %d flare elements only; %s is refused", kMaxElements,
                 textureName ? textureName : "(none)");
        return false;
    }
    std::unique_ptr<TextureManager> texture = loadTexture(textureName);
    if (!texture) {
        logError(g_errorLog, "AddFlare: the texture %s cannot be loaded", textureName ? textureName : "(none)");
        return false;
    }
    elements.push_back(
        FlareElement{texture.get(), size, position, red * intensity, green * intensity, blue * intensity, 1.0f});
    elementTextures.push_back(std::move(texture));
    return true;
}

void GlowEffects::begin(const GlowOptions& options) {
    frameOptions = options;
    quads = 0;
    glare = 0.0f;
    if (!context) return;
    context->setModelView(0, nullptr);
    context->setModelView(1, nullptr);
    context->setLighting(kLightingOff);
    context->setRenderState(kDepthOff, kWriteOff, kWriteOn, kCullOff, kBlendAdditive);
    context->bindTexture(0, nullptr, 0);
    context->bindTexture(1, nullptr, 0);
    context->setMaterial(nullptr, 1.0f);  // no combiner program
    context->setDepthRange(-1.0f, -1.0f);  // visibility against the camera's planes
    context->captureDepth(flaresDrawn > kDepthCaptureLights);
    nearLimit = std::max(context->getFrustumBox().zMin, kMinNear);
    flaresDrawn = 0;
}

void GlowEffects::collect(std::span<const Light* const> lights,
                          std::span<const std::unique_ptr<TextureManager>> textures) {
    for (const Light* light : lights) {
        if (!light) continue;
        const int t = light->flareTexture();
        TextureManager* texture =
            t >= 0 && static_cast<size_t>(t) < textures.size() ? textures[static_cast<size_t>(t)].get() : nullptr;
        collectLight(*light, texture);
    }
}

float GlowEffects::fadeOf(const Light& light) const {
    const auto at = std::lower_bound(fades.begin(), fades.end(), &light, beforeLight<LightFade>);
    return at != fades.end() && at->light == &light ? at->fade : 1.0f;
}

float& GlowEffects::fadeEntry(const Light& light) {
    const auto at = std::lower_bound(fades.begin(), fades.end(), &light, beforeLight<LightFade>);
    if (at != fades.end() && at->light == &light) return at->fade;
    if (fades.size() >= static_cast<size_t>(kFadeCapacity) && !reportedFadesGrow) {
        reportedFadesGrow = true;
        logWarning(g_errorLog, "Flares: more than %d lights have effects; their fade table grows", kFadeCapacity);
    }
    return fades.insert(at, LightFade{&light, 1.0f})->fade;
}

void GlowEffects::collectLight(const Light& light, TextureManager* flareTexture) {
    if (!context || (!light.hasFlare() && !light.isSun())) return;
    const Vector3& e = light.eyePosition();
    float& fade = fadeEntry(light);
    const float step = light.frameDelta() * kFadeRate;
    fade = context->isPointVisible(e) ? std::min(fade + step, 1.0f) : std::max(fade - step, 0.0f);
    const float f = fade;
    if (!(f > 0.0f) || !(e.z > nearLimit)) return;
    const float s = frameOptions.glowSize * light.intensity();
    const float angle = angleAt(e);
    if (light.hasFlare() && flareTexture) {
        const float colour[4] = {f, f, f, 1.0f};
        addQuad(e, s * f, angle, colour, flareTexture);
    }
    if (light.isSun()) addSunEffects(e, s, f, angle);
    ++flaresDrawn;
}

float GlowEffects::angleAt(const Vector3& p) const {
    const RenderContext::Vec2 scale = context->getProjectionScale();
    return (scale.x * p.x) / p.z + (scale.y * p.y * 0.5f) / p.z;
}

void GlowEffects::addSunEffects(const Vector3& sun, float size, float fade, float angle) {
    const Vector3 mirror{1.0f - sun.x, 1.0f - sun.y, sun.z};
    const float radius = frameOptions.lensRadius;
    if (radius > 0.0f) {
        const RenderContext::Vec2 p = context->projectPoint(mirror);
        const float r = std::hypot(p.x, p.y);
        const float term = (radius - r) * (frameOptions.lensStrength / radius) * fade;
        if (term > 0.0f) glare += term;
    }
    const Vector3 line = mirror - sun;
    for (const FlareElement& element : elements) {
        const float colour[4] = {fade * element.red, fade * element.green, fade * element.blue, element.alpha};
        addQuad(sun + line * element.position, size * element.size, angle, colour, element.texture);
    }
}

void GlowEffects::addQuad(const Vector3& c, float halfSize, float angle, const float colour[4],
                          TextureManager* texture) {
    if (quads >= capacity) {
        if (!reportedFull) {
            reportedFull = true;
            logWarning(g_errorLog, "Flares: room for %d quads per frame only; further flares are left out",
                       capacity);
        }
        return;
    }
    const float hs = halfSize * std::sin(angle);
    const float hc = halfSize * std::cos(angle);
    const float corners[12] = {c.x + hs - hc, c.y - hs - hc, c.z, c.x + hs + hc, c.y + hs - hc, c.z,
                               c.x - hs - hc, c.y + hc - hs, c.z, c.x + hc - hs, c.y + hs + hc, c.z};
    const size_t q = static_cast<size_t>(quads);
    std::copy_n(corners, 12, &positions[q * 12]);
    std::copy_n(colour, 4, &colours[q * 4]);
    quadTextures[q] = texture;
    ++quads;
}

Vector3 GlowEffects::quadCorner(int q, int k) const {
    const float* p = &positions[static_cast<size_t>(q) * 12 + static_cast<size_t>(k) * 3];
    return {p[0], p[1], p[2]};
}

void GlowEffects::writeGlareQuad(int slot) {
    // Along each corner's ray to halfway between the near and the far plane when the near plane is at 1 or beyond.
    const float k = nearLimit < 1.0f ? 1.0f : 0.5f * (nearLimit + RenderContext::kFarPlane);
    const float corners[12] = {-k, -k, k, k, -k, k, -k, k, k, k, k, k};
    std::copy_n(corners, 12, &positions[static_cast<size_t>(slot) * 12]);
}

void GlowEffects::end() {
    if (!context) return;
    const bool withGlare = glare > 0.0f;
    if (quads == 0 && !withGlare) return;
    if (withGlare) writeGlareQuad(quads);
    context->setModelView(0, nullptr);
    context->setLighting(kLightingOff);
    context->setRenderState(kDepthOff, kWriteOff, kWriteOn, kCullOff, kBlendAdditive);
    context->bindTexture(1, nullptr, 0);
    VertexArrays arrays;
    arrays.positions = positions.data();
    arrays.textureSets[0] = texCoords.data();
    if (!context->updateVertexBuffer(vertexBuffer, (quads + (withGlare ? 1 : 0)) * 4, arrays)) return;
    if (!context->useVertexBuffer(vertexBuffer)) return;
    TextureManager* bound = nullptr;
    for (int q = 0; q < quads; ++q) {
        TextureManager* texture = quadTextures[static_cast<size_t>(q)];
        if (q == 0 || texture != bound) {
            if (texture) texture->bindToUnit(0);
            else context->bindTexture(0, nullptr, 0);
            bound = texture;
        }
        context->setColour(quadColour(q));
        context->drawStripArray(4, q * 4);
    }
    if (withGlare) {
        const float g = std::min(glare, 1.0f);
        const float colour[4] = {g, g, g, 1.0f};
        context->bindTexture(0, nullptr, 0);
        context->setColour(colour);
        context->drawStripArray(4, quads * 4);
    }
}
