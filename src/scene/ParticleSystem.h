// ParticleSystem: a spark emitter on one transform node. It sprays small,
// spinning, camera-facing sparks from the node while the node moves near
// the height of 0.7 units (sparks thrown where something scrapes along the
// ground). Every emitter has the same built-in parameters; the pool is
// allocated at creation and emission and death only move indices on a free
// list, so advancing and drawing allocate nothing.
//
// Advanced in the object update with the animation time in seconds, drawn
// in the effects pass with vertices computed in view space. Owned by its
// object's particle table. Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "motion/BoundingBox.h"
#include "motion/ColourRgba.h"
#include "motion/TransformNode.h"
#include "motion/Vector3.h"

class Camera;
class RenderContext;
class TextureManager;
struct SceneStatistics;

class ParticleSystem {
public:
    // The built-in spark parameters.
    static constexpr float kSpeed = 0.5f;
    static constexpr float kSpread = 3.14159265f / 2.0f;  // radians either way
    static constexpr float kRate = 50.0f;                // per second at full speed
    static constexpr float kLifetime = 1.0f;             // seconds
    static constexpr float kGravityFactor = -0.02f;
    static constexpr float kDamping = 1.0f;              // velocity loss per second
    static constexpr float kStartSize = 0.05f;
    static constexpr float kEndSize = 0.0f;
    static constexpr float kEmitHeight = 0.7f;           // world y the node must be near ...
    static constexpr float kHeightTolerance = 0.2f;      // ... within this
    static constexpr float kFullSpeed = 5.0f;            // node speed (units per second) of full emission
    static constexpr int kCapacity = int(kRate * kLifetime + 1.0f);

    struct Particle {
        bool alive = false;
        float age = 0.0f;
        float spin = 0.0f;  // radians per second
        Vector3 position;
        Vector3 velocity;
    };

    // texture may be null (sparks drawn untextured, additively). The pool,
    // free list and arrays are allocated here; the last emitter position is
    // the node's current world position, so the first advance sees no jump.
    ParticleSystem(int node, TransformNodeTable nodes, TextureManager* texture, RenderContext* context);

    // Advances to time t (seconds). A step of no or negative time moves and
    // emits nothing; it only takes the new time and emitter position.
    void advance(TransformNodeTable nodes, float t, float gravity);
    // Steps from -lifetime up to just below 0, as if the system had run
    // before the show: ends with the emitter position noted.
    void prewarm(TransformNodeTable nodes, float gravity);
    // Back to the state after creation (no sparks, the generator at its first
    // draw, not pre-warmed), except that the emitter position is taken at the
    // next advance: what follows depends only on the times given from now on.
    void restart();
    // Draws the alive sparks for camera (the model-view matrix must hold the
    // view-space flip alone); counts into stats.
    void draw(const Camera& camera, RenderContext& context, SceneStatistics& stats, bool boundaryBoxes);
    // Draws one new spark straight ahead of the view through the same state
    // as draw, whether or not any spark is alive, so the driver builds what
    // drawing sparks needs before the show (the warm-up) and not at the
    // first spark. Counts nothing; the sparks stay as they are.
    void drawSample(RenderContext& context);

    int node() const { return nodeIndex; }
    float time() const { return currentTime; }
    bool isPrewarmed() const { return prewarmed; }
    int aliveCount() const { return kCapacity - freeCount; }
    std::span<const Particle> particles() const { return pool; }
    const BoundingBox& bounds() const { return box; }
    const Vector3& lastEmitterPosition() const { return lastPosition; }
    int vertexBufferIndex() const { return vertexBuffer; }  // in the render context, -1 none

private:
    // min + r (max - min) / 32767 with r from a 15-bit generator.
    float random(float min, float max);
    void emit(const Matrix4x3& world);
    // The texture, blend and depth state sparks are drawn with.
    void applyDrawState(RenderContext& context) const;
    // The view-space corners of a spark at centre, age and spin into out (12 floats).
    static void writeCorners(float* out, const Vector3& centre, float age, float spin);
    static void sparkColour(float age, bool additive, float colour[4]);
    // The first count sparks' vertices to the vertex buffer, made current; false when it cannot be.
    bool sendVertices(RenderContext& context, int count);

    int32_t nodeIndex;
    TextureManager* texture;
    RenderContext* context;
    bool additive;
    bool prewarmed = false;
    float currentTime = 0.0f;
    uint32_t seed = 1;
    uint32_t seedAfterSpins = 1;  // the generator once every spark has its spin
    bool positionKnown = true;    // false after restart: the next advance notes the emitter
    Vector3 lastPosition;
    std::vector<Particle> pool;
    std::vector<int32_t> freeList;  // stack of dead indices
    int freeCount = 0;
    std::vector<float> vertices;    // 4 view-space vertices per particle
    std::vector<float> texCoords;   // (0,0) (1,0) (0,1) (1,1) per particle
    int32_t vertexBuffer = -1;
    BoundingBox box;
};
