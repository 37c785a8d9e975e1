// Skin clusters (blends of two joints, unbound vertices, bounds that follow
// the joints) and spark emitters (emission only while moving near the
// ground, the pool limit, steps of no or negative time).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SceneFixtures.h"
#include "scene/ParticleSystem.h"
#include "scene/SkinCluster.h"

namespace {

// A bar of four vertices along x on two joints; joint 1 turns 90 degrees about z at time 1.
FobFile bentBar() {
    FobFile f;
    f.materials = {plainMaterial()};
    const int root = addNode(f, "hip", {0, 0, 0}, -1, 1);
    const int knee = addNode(f, "knee", {2, 0, 0}, root, 1);
    f.nodes[size_t(knee)].curves = {{5, 4, 4, {{0, 0, 0, 0}, {1, 90, 0, 0}}}};
    FobGeometry bar = makeBox({2, 0, 0}, 0.5f);
    bar.node = -1;
    f.geometries = {bar};
    FobSkin skin;
    skin.name = "skin";
    skin.geometry = 0;
    // Vertex 0: hip only; 1: knee only; 2: a quarter hip, three quarters knee; 3: no joint; rest: hip.
    skin.influences = {{{root, 1.0f}}, {{knee, 1.0f}}, {{root, 0.25f}, {knee, 0.75f}}, {}};
    skin.influences.resize(8, {{root, 1.0f}});
    f.skins = {skin};
    return f;
}

TEST(SkinClusterTest, VerticesBlendTheirJointsAndBoundsFollow) {
    const auto object = loadObject(bentBar(), nullptr);
    ASSERT_EQ(object->loadResult(), 1);
    Camera camera("eye", -1, 1.0f, 100.0f);
    camera.update({}, {}, 0.0f);
    object->update(camera, 1.0f);
    SkinCluster skin = object->skinClusters()[0];
    ASSERT_TRUE(skin.isPrepared());
    skin.updateBounds(object->nodes());
    ASSERT_TRUE(skin.deform(object->nodes()));
    EXPECT_FALSE(skin.deform(object->nodes())) << "once per pass";
    const auto& rest = object->geometries()[0].positions;
    const Matrix4x3& hip = object->nodes()[0].skin();
    const Matrix4x3& knee = object->nodes()[1].skin();
    const auto p = skin.positions();
    auto near = [](const Vector3& a, const Vector3& b) { return a.distance(b) < 1e-4f; };
    EXPECT_TRUE(near(p[0], hip.transformPoint(rest[0])));
    EXPECT_TRUE(near(p[1], knee.transformPoint(rest[1])));
    EXPECT_TRUE(near(p[2], hip.transformPoint(rest[2]) * 0.25f + knee.transformPoint(rest[2]) * 0.75f));
    EXPECT_TRUE(near(p[3], {0, 0, 0}));
    EXPECT_GT(p[1].distance(rest[1]), 0.5f) << "the knee has turned";
    BoundingBox box = skin.bounds();
    for (int i = 0; i < 3; ++i) {
        const Vector3 q = p[size_t(i)];
        EXPECT_TRUE(q.x >= box.minimum().x - 1e-4f && q.x <= box.maximum().x + 1e-4f &&
                    q.y >= box.minimum().y - 1e-4f && q.y <= box.maximum().y + 1e-4f) << i;
    }
}

// A spark node that the test moves by hand.
struct Emitter {
    std::vector<TransformNode> nodes;
    Emitter(float height) { nodes.emplace_back("ParticleSparkA", TransformNode::kTransform, -1, Vector3{0, -height, 0}); }
    void moveTo(float x) {
        const Vector3 t = nodes[0].translationValue();
        nodes[0].setTranslation({-x, t.y, t.z});
        nodes[0].update({}, nodes, 0.0f, true);
    }
};

TEST(ParticleSystemTest, EmitsOnlyWhileMovingNearTheGround) {
    struct Case {
        const char* name;
        float height;
        float speed;  // units per second
        int expected; // alive after half a second
    };
    const Case cases[] = {
        {"still", 0.7f, 0.0f, 0},
        {"full speed at 0.7", 0.7f, 5.0f, 25},
        {"too high", 1.0f, 5.0f, 0},
    };
    for (const Case& c : cases) {
        Emitter e(c.height);
        ASSERT_NEAR(e.nodes[0].worldTranslation().y, c.height, 1e-6f) << c.name;
        ParticleSystem sparks(0, e.nodes, nullptr, nullptr);
        for (int step = 1; step <= 50; ++step) {
            const float t = 0.01f * float(step);
            e.moveTo(c.speed * t);
            sparks.advance(e.nodes, t, 9.81f);
        }
        EXPECT_NEAR(sparks.aliveCount(), c.expected, 3) << c.name;  // the speed factor rounds below 1 now and then
    }
}

TEST(ParticleSystemTest, ARestartedEmitterSparksAsANewOne) {
    // The same emitter path, once on a new system and once on one that ran
    // elsewhere before and was restarted: the same sparks, bit for bit.
    auto run = [](Emitter& e, ParticleSystem& sparks) {
        for (int step = 1; step <= 60; ++step) {
            e.moveTo(20.0f + 0.05f * float(step));
            sparks.advance(e.nodes, 0.01f * float(step), 9.81f);
        }
    };
    Emitter fresh(0.7f);
    fresh.moveTo(20.0f);
    ParticleSystem first(0, fresh.nodes, nullptr, nullptr);
    run(fresh, first);

    Emitter used(0.7f);
    ParticleSystem second(0, used.nodes, nullptr, nullptr);
    for (int step = 1; step <= 150; ++step) {
        used.moveTo(0.07f * float(step));
        second.advance(used.nodes, 0.01f * float(step), 9.81f);
    }
    ASSERT_GT(second.aliveCount(), 0);
    second.restart();
    EXPECT_EQ(second.aliveCount(), 0);
    EXPECT_FALSE(second.isPrewarmed());
    run(used, second);

    ASSERT_GT(first.aliveCount(), 0);
    ASSERT_EQ(first.aliveCount(), second.aliveCount());
    for (size_t i = 0; i < first.particles().size(); ++i) {
        const auto& a = first.particles()[i];
        const auto& b = second.particles()[i];
        EXPECT_EQ(a.alive, b.alive) << i;
        EXPECT_EQ(a.position.x, b.position.x) << i;
        EXPECT_EQ(a.velocity.z, b.velocity.z) << i;
        EXPECT_EQ(a.age, b.age) << i;
    }
}

TEST(ParticleSystemTest, PoolLimitsAndTimeGuards) {
    Emitter e(0.7f);
    ParticleSystem sparks(0, e.nodes, nullptr, nullptr);
    // Two seconds at full speed: the pool of 51 never overflows.
    for (int step = 1; step <= 200; ++step) {
        e.moveTo(0.1f * float(step));
        sparks.advance(e.nodes, 0.01f * float(step), 9.81f);
        ASSERT_LE(sparks.aliveCount(), ParticleSystem::kCapacity);
    }
    EXPECT_GT(sparks.aliveCount(), 40);
    // The same time again, a step back and a long hitch: nothing turns NaN or flies backwards.
    const int alive = sparks.aliveCount();
    for (float t : {2.0f, 2.0f, 1.5f, 4.0f}) {
        e.moveTo(t * 10.0f);
        sparks.advance(e.nodes, t, 9.81f);
        for (const auto& p : sparks.particles()) {
            ASSERT_TRUE(std::isfinite(p.position.x) && std::isfinite(p.velocity.x));
        }
        if (t <= 2.0f) EXPECT_LE(sparks.aliveCount(), alive) << "no emission without time passing";
    }
    EXPECT_EQ(sparks.aliveCount(), 0) << "the hitch outlives every spark";
}

TEST(ParticleSystemTest, MarkedNodesGetEmittersAndTheSparkTexture) {
    FobFile f;
    addNode(f, "PARTICLESPARK_left", {0, 0, 0});
    addNode(f, "particlespark", {0, 0, 0});
    addNode(f, "wheel", {0, 0, 0});
    const auto object = loadObject(f, nullptr);
    ASSERT_EQ(object->particleSystems().size(), 1u);
    EXPECT_EQ(object->particleSystems()[0].node(), 0);
    EXPECT_EQ(object->textures().size(), 1u) << "a texture table of one entry for the sparks";
}

}  // namespace
