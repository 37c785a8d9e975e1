/*
 * Keeps a fixed pool of sparks for one scene node: emission depends on how fast the node moves,
 * advance ages, moves and retires sparks and rebuilds their bounding box, and draw writes each
 * live spark as a spinning view-space quad, drawn as its own four-vertex strip with a colour faded
 * by age. Free pool slots sit in a stack (freeList, with freeCount as its top) that emit pops and
 * advance pushes. The seed is saved after the per-slot spins are drawn, so restart replays the
 * same emission sequence, and prewarm runs advance over one lifetime before time zero so sparks
 * already exist at the start.
 */
#include "scene/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "motion/Camera.h"
#include "render/RenderContext.h"
#include "render/TextureManager.h"
#include "scene/SceneStatistics.h"

namespace {

constexpr float kStartColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kEndColour[4] = {0.6f, 0.8f, 1.0f, 0.0f};
constexpr float kSpinDegrees = 20000.0f;
constexpr float kSampleMinDistance = 1e-3f;  // view-space depth of the warm-up spark, at least

}  // namespace

ParticleSystem::ParticleSystem(int node, TransformNodeTable nodes, TextureManager* particleTexture,
                               RenderContext* renderContext)
    : nodeIndex(node), texture(particleTexture), context(renderContext) {
    // Additive blending unless there is a texture with alpha; sparkColour then premultiplies by
    // alpha instead.
    additive = !(texture && texture->count() > 0 && texture->hasAlpha());
    pool.resize(kCapacity);
    for (Particle& p : pool) p.spin = random(-kSpinDegrees, kSpinDegrees) * kDegreesToRadians;
    // Taken after the spins, so restart keeps the spins and reproduces every later random draw.
    seedAfterSpins = seed;
    freeList.resize(kCapacity);
    for (int i = 0; i < kCapacity; ++i) freeList[size_t(i)] = kCapacity - 1 - i;  // index 0 pops first
    freeCount = kCapacity;
    // Twelve floats per slot: four corners of three coordinates, rewritten by each draw; the eight
    // UVs per slot are fixed and follow the strip's corner order.
    vertices.assign(size_t(kCapacity) * 12, 0.0f);
    texCoords.resize(size_t(kCapacity) * 8);
    for (int i = 0; i < kCapacity; ++i) {
        const float uv[8] = {0, 0, 1, 0, 0, 1, 1, 1};
        std::copy(uv, uv + 8, texCoords.begin() + i * 8);
    }
    if (node >= 0 && size_t(node) < nodes.size()) lastPosition = nodes[size_t(node)].worldTranslation();
    if (context) {
        VertexArrays arrays;
        arrays.positions = vertices.data();
        arrays.textureSets[0] = texCoords.data();
        vertexBuffer = context->createVertexBuffer(1, 4 * kCapacity, arrays);
    }
}

float ParticleSystem::random(float min, float max) {
    // Only bits 16 to 30 of the seed are used, so r runs from 0 to 32767 and maps linearly onto
    // [min, max]; r = 32767 gives max.
    seed = seed * 214013u + 2531011u;
    const int r = int((seed >> 16) & 0x7FFF);
    return min + float(r) * (max - min) / 32767.0f;
}

void ParticleSystem::emit(const Matrix4x3& world) {
    // Needs freeCount > 0; advance checks it before every call.
    const int index = freeList[size_t(--freeCount)];
    Particle& p = pool[size_t(index)];
    // Offsets within the (empty) emission box: y, then x, then z.
    const float oy = random(0.0f, 0.0f);
    const float ox = random(0.0f, 0.0f);
    const float oz = random(0.0f, 0.0f);
    const float ax = random(-kSpread, kSpread);
    const float az = random(-kSpread, kSpread);
    // (0, 0, -1) turned about x by ax, then about z by az.
    Vector3 d{0.0f, std::sin(ax), -std::cos(ax)};
    d = {d.x * std::cos(az) - d.y * std::sin(az), d.y * std::cos(az) + d.x * std::sin(az), d.z};
    p.position = world.transformPoint({ox, oy, oz});
    p.velocity = world.rotateVector(d);
    // Rescaled to kSpeed; a zero-length direction gives a particle that does not move.
    const float length = p.velocity.length();
    p.velocity = length > 0.0f ? p.velocity * (kSpeed / length) : Vector3{};
    p.alive = true;
    p.age = 0.0f;
}

void ParticleSystem::advance(TransformNodeTable nodes, float t, float gravity) {
    const float previous = currentTime;
    const float dt = t - previous;
    currentTime = t;
    const bool hasNode = nodeIndex >= 0 && size_t(nodeIndex) < nodes.size();
    const Matrix4x3 world = hasNode ? nodes[size_t(nodeIndex)].world() : Matrix4x3::identity();
    const Vector3 position = world.translation();
    // After construction or restart the first call sees no movement.
    if (!positionKnown) {
        lastPosition = position;
        positionKnown = true;
    }
    const Vector3 moved = position - lastPosition;
    lastPosition = position;
    if (!(dt > 0.0f)) return;  // no time passed (or it ran backwards): nothing moves or appears

    // Node speed times 0.2, clamped to [0, 1]: moving 2 units in 0.5 s gives speed 4 and factor
    // 0.8.
    float factor = std::clamp(moved.length() / dt * 0.2f, 0.0f, 1.0f);
    if (std::fabs(position.y - kEmitHeight) > kHeightTolerance) factor = 0.0f;
    const float r = kRate * factor;
    // Counts emission ticks crossed rather than dt * r, so fractions carry across calls: with r =
    // 10, previous 0.25 and t 0.41, floor(4.1) - floor(2.5) = 2.
    const double count = std::floor(double(t) * r) - std::floor(double(previous) * r);
    int toEmit = count > 0.0 ? int(std::min(count, double(kCapacity))) : 0;
    for (; toEmit > 0 && freeCount > 0; --toEmit) emit(world);

    box.reset();
    // Clamped at zero, so a long step stops a spark instead of reversing it.
    const float damping = std::max(0.0f, 1.0f - dt * kDamping);
    for (int i = 0; i < kCapacity; ++i) {
        Particle& p = pool[size_t(i)];
        if (!p.alive) continue;
        p.age += dt;
        if (p.age < 0.0f || p.age >= kLifetime) {
            p.alive = false;
            // The guard keeps the push inside the stack.
            if (freeCount < kCapacity) freeList[size_t(freeCount++)] = i;
        } else {
            p.position += p.velocity * dt;
            p.velocity *= damping;
            p.velocity.y += dt * gravity * kGravityFactor;
        }
        // Runs for retired sparks too, so the box also holds where they ended.
        box.extend(p.position);
    }
    // Each corner lies s from its centre, so growing by the larger size keeps whole quads inside.
    box.grow(std::max(kStartSize, kEndSize));
    box.makeCorners();
}

void ParticleSystem::prewarm(TransformNodeTable nodes, float gravity) {
    prewarmed = true;
    const int n = kCapacity;
    // Steps from -kLifetime up to just before zero, evenly spaced.
    for (int i = 0; i < n; ++i) advance(nodes, -kLifetime + float(i) * kLifetime / float(n), gravity);
}

void ParticleSystem::restart() {
    seed = seedAfterSpins;
    for (Particle& p : pool) {
        p.alive = false;
        p.age = 0.0f;
        p.position = {};
        p.velocity = {};
    }
    for (int i = 0; i < kCapacity; ++i) freeList[size_t(i)] = kCapacity - 1 - i;
    freeCount = kCapacity;
    prewarmed = false;
    currentTime = 0.0f;
    positionKnown = false;
    box.reset();
}

void ParticleSystem::applyDrawState(RenderContext& rc) const {
    if (texture) texture->bindToUnit(0);
    else rc.bindTexture(0, nullptr, 0);
    rc.setBlendMode(additive ? kBlendAdditive : kBlendTranslucent);
    rc.setDepthMode(kDepthLessEqual);
}

void ParticleSystem::writeCorners(float* out, const Vector3& c, float age, float spin) {
    // Size runs linearly from kStartSize at age 0 to kEndSize at kLifetime; at theta 0 the corners
    // are (0, s), (s, 0), (-s, 0), (0, -s).
    const float s = kStartSize + (kEndSize - kStartSize) / kLifetime * age;
    const float theta = age * spin;
    const float ss = s * std::sin(theta), sc = s * std::cos(theta);
    const float offsets[8] = {ss, sc, sc, -ss, -sc, ss, -ss, -sc};
    for (int k = 0; k < 4; ++k) {
        out[3 * k] = c.x + offsets[2 * k];
        out[3 * k + 1] = c.y + offsets[2 * k + 1];
        out[3 * k + 2] = c.z;
    }
}

void ParticleSystem::sparkColour(float age, bool additive, float colour[4]) {
    // Halfway through the lifetime alpha is 0.5 and red 0.8, which becomes 0.4 when additive.
    for (int c = 0; c < 4; ++c) colour[c] = kStartColour[c] + (kEndColour[c] - kStartColour[c]) / kLifetime * age;
    if (additive) {
        for (int c = 0; c < 3; ++c) colour[c] *= colour[3];
    }
}

bool ParticleSystem::sendVertices(RenderContext& rc, int count) {
    VertexArrays arrays;
    arrays.positions = vertices.data();
    arrays.textureSets[0] = texCoords.data();
    // False without a buffer (no context at construction) or when upload or binding fails, so
    // nothing is drawn.
    return vertexBuffer >= 0 && rc.updateVertexBuffer(vertexBuffer, 4 * count, arrays) &&
           rc.useVertexBuffer(vertexBuffer);
}

void ParticleSystem::draw(const Camera& camera, RenderContext& rc, SceneStatistics& stats, bool boundaryBoxes) {
    stats.objectsConsidered += 1;
    // Counts the whole pool as considered, live or not.
    stats.polysConsidered += kCapacity;
    if (boundaryBoxes) {
        rc.drawBoundingBox(box, camera.view());
        rc.setModelView(0, nullptr);
    }
    // The box is drawn before this test, so boxes show even when culled.
    if (aliveCount() == 0 || !box.isPossiblyVisible(camera.view(), rc.getFrustumBox())) return;
    stats.objectsDrawn += 1;
    applyDrawState(rc);

    const Matrix4x3& view = camera.view();
    float* out = vertices.data();
    int drawn = 0;
    for (const Particle& p : pool) {
        if (!p.alive) continue;
        // Corners are offset in view space, so every quad faces the camera.
        writeCorners(out, view.transformPoint(p.position), p.age, p.spin);
        out += 12;
        ++drawn;
    }
    if (!sendVertices(rc, drawn)) return;
    int k = 0;
    for (const Particle& p : pool) {
        if (!p.alive) continue;
        float colour[4];
        sparkColour(p.age, additive, colour);
        rc.setColour(colour);
        // The k-th live spark's quad starts at vertex 4k, matching the order of the writing loop.
        rc.drawStripArray(4, 4 * k++);
        stats.polysDrawn += 1;
    }
}

void ParticleSystem::drawSample(RenderContext& rc) {
    applyDrawState(rc);
    // Just beyond the near plane, in front of whatever the scene drew there.
    const float z = 2.0f * std::max(rc.getFrustumBox().zMin, kSampleMinDistance);
    writeCorners(vertices.data(), {0.0f, 0.0f, z}, 0.0f, pool.empty() ? 0.0f : pool.front().spin);
    if (!sendVertices(rc, 1)) return;
    float colour[4];
    sparkColour(0.0f, additive, colour);
    rc.setColour(colour);
    rc.drawStripArray(4, 0);
}
