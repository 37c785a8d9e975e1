// The frame's passes on Mesa: small scenes rendered headless and read back.
// Shadows are checked where they must and must not fall, with the camera
// outside and inside the volume, with and without caps, for meshes of either
// winding, and following a skinned mesh as it bends; then fog, the
// order of translucent drawing and the frame statistics. The call order of
// a shadowed light and the vendor paths Mesa lacks run on the recording table.
#include "scene/FramePasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "SceneFixtures.h"
#include "gl/GlApi.h"
#include "gl/GlRecorder.h"
#include "support/GlTestContext.h"

namespace {

constexpr float kFullScreen[4] = {0.0f, 0.0f, 1.0f, 1.0f};
constexpr float kWallZ = 20.0f;

int red(uint32_t pixel) { return int((pixel >> 16) & 0xFF); }
int green(uint32_t pixel) { return int((pixel >> 8) & 0xFF); }
int blue(uint32_t pixel) { return int(pixel & 0xFF); }

// The point of the wall (z = kWallZ) on the ray from the light through p.
Vector3 onWall(const Vector3& light, const Vector3& p) {
    return light + (p - light) * ((kWallZ - light.z) / (p.z - light.z));
}

class FramePassesMesaTest : public ::testing::Test {
protected:
    static constexpr int kSize = 64;

    void SetUp() override {
        if (!ctx.isValid()) return;
        rc = std::make_unique<RenderContext>(kSize, kSize, 8);
        camera.setOpenAngle(60.0f);
        camera.update({}, {}, 0.0f);
        options.viewport = kFullScreen;
        options.animSpeed = 25.0f;
    }

    SceneStatistics frame(SceneObject& object, float timeMs = 0.0f) {
        FramePasses passes(*rc, options);
        const SceneEntry entries[] = {{&object, 0.0f}};
        SceneStatistics stats;
        passes.renderFrame(camera, entries, timeMs, stats);
        return stats;
    }

    // The pixel where a world point lands.
    uint32_t pixelAt(const Vector3& world) {
        const RenderContext::Vec2 q = rc->projectPoint(camera.view().transformPoint(world));
        EXPECT_LT(std::fabs(q.x), 1.0f);
        EXPECT_LT(std::fabs(q.y), 1.0f);
        const int px = std::clamp(int((q.x + 1.0f) * 0.5f * kSize), 0, kSize - 1);
        const int py = std::clamp(kSize - 1 - int((q.y + 1.0f) * 0.5f * kSize), 0, kSize - 1);
        return ctx.readPixel(px, py);
    }

    static Vector3 worldCentre(const SceneObject& o, int geometry) {
        const Geometry& g = o.geometries()[size_t(geometry)];
        return o.nodes()[size_t(g.node)].world().transformPoint(g.bounds.centre());
    }

    // A wall that receives shadows and a caster in front of it; a shadow-casting light.
    static FobFile wallScene(const FobGeometry& caster, const Vector3& lightPosition) {
        FobFile f;
        f.materials = {plainMaterial()};
        const int root = addNode(f, "root", {0, 0, 0});
        FobGeometry wall = makeSquare(kWallZ, 40.0f, 0, 32);
        wall.node = root;
        wall.receivesShadows = 1;
        FobGeometry c = caster;
        c.node = root;
        c.castsShadows = 1;
        f.geometries = {wall, c};
        addPointLight(f, lightPosition, true);
        return f;
    }

    GlTestContext ctx{kSize, kSize};
    std::unique_ptr<RenderContext> rc;
    Camera camera{"eye", -1, 1.0f, 1000.0f};
    FrameOptions options;
};

// The box wound the other way round with no face normals stored: the loader
// turns its normals over and culls front faces, so it looks the same.
FobGeometry reversedBox(const Vector3& centre, float h) {
    FobGeometry g = makeBox(centre, h);
    for (FobTriangle& t : g.triangles) {
        std::swap(t.vertices[1], t.vertices[2]);
        t.normal = {0, 0, 0};
    }
    return g;
}

TEST_F(FramePassesMesaTest, BoxThrowsItsShadowOnTheWallAwayFromTheLight) {
    HV_REQUIRE_GL(ctx);
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed winding" : "stored normals");
        const Vector3 centre{0, 0, 10};
        const auto object = loadObject(
            wallScene(reversed ? reversedBox(centre, 1.0f) : makeBox(centre, 1.0f), {-4, 0, 0}), rc.get());
        ASSERT_EQ(object->loadResult(), 1);
        ASSERT_EQ(object->geometries()[1].cullMode, reversed ? kCullFront : kCullBack);
        const SceneStatistics stats = frame(*object);
        const Vector3 light = object->lights()[0]->worldPosition();
        const Vector3 box = worldCentre(*object, 1);
        const Vector3 shadow = onWall(light, box);
        const Vector3 mirror{-shadow.x, shadow.y, kWallZ};  // straight ahead of the light: lit
        EXPECT_LT(red(pixelAt(shadow)), 10) << "the box's shadow";
        EXPECT_GT(red(pixelAt(mirror)), 200) << "lit wall";
        EXPECT_GT(red(pixelAt({shadow.x, shadow.y + 8.0f, kWallZ})), 100) << "wall beside the shadow";
        EXPECT_GT(red(pixelAt(box - Vector3{0, 0, 1})), 150) << "the box's lit front";
        EXPECT_EQ(stats.shadowsConsidered, 1);
        EXPECT_EQ(stats.shadowsDrawn, 1);
    }
}

TEST_F(FramePassesMesaTest, MeshesThatCastAndReceiveAreLitOutsideTheShadows) {
    HV_REQUIRE_GL(ctx);
    // The box casts and receives, lit by one or two shadow-casting lights:
    // its lit front and the wall outside the shadows stay lit.
    for (bool secondLight : {false, true}) {
        SCOPED_TRACE(secondLight ? "two lights" : "one light");
        FobFile f = wallScene(makeBox({0, 0, 10}, 1.0f), {-4, 0, 0});
        f.geometries[1].receivesShadows = 1;
        if (secondLight) addPointLight(f, {-4, 2, 0}, true);
        const auto object = loadObject(f, rc.get());
        ASSERT_EQ(object->loadResult(), 1);
        frame(*object);
        const Vector3 centre = worldCentre(*object, 1);
        Vector3 shadow{};
        for (const auto& light : object->lights()) shadow = shadow + onWall(light->worldPosition(), centre);
        shadow = shadow * (1.0f / float(object->lights().size()));
        EXPECT_LT(red(pixelAt(shadow)), 10) << "the box's shadow";
        EXPECT_GT(red(pixelAt({-shadow.x, shadow.y, kWallZ})), 200) << "lit wall";
        EXPECT_GT(red(pixelAt({shadow.x, shadow.y + 8.0f, kWallZ})), 100) << "wall beside the shadow";
        EXPECT_GT(red(pixelAt(centre - Vector3{0, 0, 1})), 150) << "the box's lit front";
    }
}

TEST_F(FramePassesMesaTest, CameraInsideTheVolumeSeesTheShadowOnlyWithCaps) {
    HV_REQUIRE_GL(ctx);
    // Light, box and camera in a row: the camera sits in the box's shadow,
    // and looking down the volume only its far cap lies behind the wall.
    for (int run = 0; run < 4; ++run) {
        const bool reversed = run >= 2, caps = run % 2 == 0;
        SCOPED_TRACE(std::string(reversed ? "reversed winding" : "stored normals") + (caps ? ", caps" : ""));
        const Vector3 centre{0, 0, -4};
        const auto object = loadObject(
            wallScene(reversed ? reversedBox(centre, 1.0f) : makeBox(centre, 1.0f), {0, 0, -8}), rc.get());
        options.closeVolume = caps;
        frame(*object);
        const Vector3 light = object->lights()[0]->worldPosition();
        const Vector3 edge = onWall(light, worldCentre(*object, 1) + Vector3{1, 0, 0});
        if (caps) {
            EXPECT_LT(red(pixelAt({0, 0, kWallZ})), 10);
            EXPECT_LT(red(pixelAt({edge.x * 0.7f, 0, kWallZ})), 10);
        } else {
            EXPECT_GT(red(pixelAt({0, 0, kWallZ})), 200);
        }
        EXPECT_GT(red(pixelAt({edge.x * 1.4f, 0, kWallZ})), 100) << "outside the shadow";
    }
}

TEST_F(FramePassesMesaTest, SkinnedBarBendsAndItsShadowFollows) {
    HV_REQUIRE_GL(ctx);
    // A green bar from x = 0 to 4 on two joints: the near end on the hip, the
    // far end on the knee, which turns 90 degrees about z by time 1 (40 ms).
    FobFile f = wallScene(makeBox({2, 0, 14}, 0.5f, 1), {0, -8, 0});
    f.materials.push_back(plainMaterial({0, 1, 0}));
    FobGeometry& bar = f.geometries[1];
    for (auto& v : bar.vertices) v[0] = 2.0f + (v[0] - 2.0f) * 4.0f;
    bar.node = -1;
    const int hip = addNode(f, "hip", {0, 0, 14}, -1, 1);
    const int knee = addNode(f, "knee", {2, 0, 0}, hip, 1);
    f.nodes[size_t(knee)].curves = {{5, 4, 4, {{0, 0, 0, 0}, {1, 90, 0, 0}}}};
    FobSkin skin;
    skin.name = "bar";
    skin.geometry = 1;
    for (const auto& v : bar.vertices) skin.influences.push_back({{v[0] < 2.0f ? hip : knee, 1.0f}});
    f.skins = {skin};
    const auto object = loadObject(f, rc.get());
    ASSERT_EQ(object->loadResult(), 1);
    ASSERT_EQ(object->geometries()[1].skinCluster, 0);

    // The far end's centre in its rest pose, and where the knee carries it.
    const Geometry& g = object->geometries()[1];
    Vector3 rest{}, hipEnd{};
    for (size_t v = 0; v < g.positions.size(); ++v) {
        Vector3& centre = object->skinClusters()[0].weights[v].jointA == knee ? rest : hipEnd;
        centre = centre + g.positions[v] * 0.25f;
    }
    frame(*object, 0.0f);
    const Vector3 light = object->lights()[0]->worldPosition();
    const Vector3 straight = onWall(light, rest);
    EXPECT_LT(red(pixelAt(straight)), 10) << "the straight bar's far end in shadow";

    const SceneStatistics stats = frame(*object, 40.0f);
    const Vector3 end = object->nodes()[size_t(knee)].skin().transformPoint(rest);
    ASSERT_GT(end.distance(rest), 2.0f) << "the knee has turned";
    const Vector3 bent = onWall(light, end);
    EXPECT_LT(red(pixelAt(bent)), 10) << "the bent end's shadow";
    EXPECT_GT(red(pixelAt(straight)), 200) << "lit where the straight bar's end was";
    // Near the end, on the bar's front face (eight vertices: the bar runs straight from end to end).
    const uint32_t drawnEnd = pixelAt(end * 0.75f + hipEnd * 0.25f - Vector3{0, 0, 0.5f});
    EXPECT_GT(green(drawnEnd), 100) << "the bent end is drawn outside its rest box";
    EXPECT_LT(red(drawnEnd), 10);
    EXPECT_EQ(stats.shadowsDrawn, 1);
}

TEST_F(FramePassesMesaTest, WithShadowsOffEveryMeshIsLitInTheFirstPass) {
    HV_REQUIRE_GL(ctx);
    const auto object = loadObject(wallScene(makeBox({0, 0, 10}, 1.0f), {-4, 0, 0}), rc.get());
    options.shadows = false;
    const SceneStatistics stats = frame(*object);
    const Vector3 shadow = onWall(object->lights()[0]->worldPosition(), worldCentre(*object, 1));
    EXPECT_GT(red(pixelAt(shadow)), 100);
    EXPECT_EQ(stats.shadowsConsidered, 0);
    // Only the first pass draws: wall and box once each.
    EXPECT_EQ(stats.objectsConsidered, 2);
}

TEST_F(FramePassesMesaTest, StatisticsCountEveryPass) {
    HV_REQUIRE_GL(ctx);
    FobFile f = wallScene(makeBox({0, 0, 10}, 1.0f), {-4, 0, 0});
    FobGeometry behind = makeBox({0, 0, -30}, 1.0f);  // behind the camera: considered, not drawn
    behind.node = 0;
    behind.castsShadows = 1;
    f.geometries.push_back(behind);
    const auto object = loadObject(f, rc.get());
    const SceneStatistics stats = frame(*object);
    EXPECT_EQ(stats.lights, 1);
    EXPECT_EQ(stats.materials, 1);
    EXPECT_EQ(stats.textures, 0);
    // First pass and one light pass add the node count; the final pass does not.
    EXPECT_EQ(stats.nodesDrawn, 2 * 2);
    EXPECT_EQ(stats.nodesTotal, 2 * 2);
    // First pass: all three considered, two drawn. Light pass: only the receiving wall.
    EXPECT_EQ(stats.objectsConsidered, 3 + 1);
    EXPECT_EQ(stats.objectsDrawn, 2 + 1);
    const int wall = object->geometries()[0].triangleCount();
    EXPECT_EQ(stats.polysConsidered, wall + 12 + 12 + wall);
    EXPECT_EQ(stats.polysDrawn, wall + 12 + wall);
    EXPECT_EQ(stats.shadowsConsidered, 2);  // the hidden box's volume is tested too
    EXPECT_EQ(stats.shadowsDrawn, 1);
    EXPECT_EQ(stats.materialSwitches, 3);
}

TEST_F(FramePassesMesaTest, FogTintsDistantSurfaces) {
    HV_REQUIRE_GL(ctx);
    FobFile f;
    f.materials = {plainMaterial({0, 0, 0})};
    FobGeometry near = makeSquare(2.0f, 0.5f);
    FobGeometry far = makeSquare(900.0f, 2000.0f);
    near.node = far.node = addNode(f, "root", {0, 0, 0});
    f.geometries = {near, far};
    const auto object = loadObject(f, rc.get());
    options.fog = true;
    options.fogColour[0] = 1.0f;
    frame(*object);
    EXPECT_LT(red(pixelAt({0, 0, 2})), 10);
    EXPECT_GT(red(pixelAt({400, 0, 900})), 200);
    EXPECT_LT(green(pixelAt({400, 0, 900})), 10);
}

TEST_F(FramePassesMesaTest, TranslucentMeshIsBlendedOverTheOpaqueOnes) {
    HV_REQUIRE_GL(ctx);
    FobFile f;
    f.materials = {plainMaterial({0, 0, 1}), plainMaterial({1, 0, 0}, 0.5f)};
    f.materials[0].ambient = {0, 0, 1};
    f.materials[1].ambient = {1, 0, 0};
    // The translucent square comes first in the table, nearer the camera.
    FobGeometry glass = makeSquare(5.0f, 1.0f, 1);
    FobGeometry wall = makeSquare(10.0f, 20.0f, 0);
    glass.node = wall.node = addNode(f, "root", {0, 0, 0});
    f.geometries = {glass, wall};
    const auto object = loadObject(f, rc.get());
    FobLight ambient;
    ambient.type = 1;
    ambient.node = 0;
    // A white ambient light: each surface shows its ambient colour.
    FobFile withLight = f;
    withLight.lights = {ambient};
    const auto lit = loadObject(withLight, rc.get());
    frame(*lit);
    const uint32_t middle = pixelAt({0, 0, 5});
    EXPECT_NEAR(red(middle), 128, 8);
    EXPECT_NEAR(blue(middle), 128, 8);
    const uint32_t wallOnly = pixelAt({4, 0, 10});
    EXPECT_LT(red(wallOnly), 8);
    EXPECT_GT(blue(wallOnly), 240);
}

TEST_F(FramePassesMesaTest, DepthPassLeavesEveryPixelAsItWas) {
    HV_REQUIRE_GL(ctx);
    // A shadowed wall, its caster (which receives too), a square hidden behind
    // the wall and a pane of glass in front, under two shadowing lights.
    FobFile f;
    f.materials = {plainMaterial({0.8f, 0.7f, 0.6f}), plainMaterial({0.2f, 0.4f, 1.0f}, 0.5f),
                   plainMaterial({0.1f, 1.0f, 0.2f})};
    const int root = addNode(f, "root", {0, 0, 0});
    FobGeometry wall = makeSquare(kWallZ, 40.0f, 0, 8);
    FobGeometry caster = makeBox({-1, 1, 10}, 1.5f, 2);
    FobGeometry hidden = makeSquare(kWallZ + 5.0f, 6.0f, 2);
    FobGeometry glass = makeSquare(6.0f, 1.5f, 1);
    wall.node = caster.node = hidden.node = glass.node = root;
    wall.receivesShadows = 1;
    caster.castsShadows = caster.receivesShadows = 1;
    f.geometries = {wall, caster, hidden, glass};
    addPointLight(f, {4, -3, 0}, true);
    addPointLight(f, {-6, 2, 2}, true, 1);
    const auto object = loadObject(f, rc.get());
    options.depthPass = false;
    frame(*object);
    const std::vector<uint8_t> without = ctx.readRgba();
    options.depthPass = true;
    frame(*object);
    const std::vector<uint8_t> with = ctx.readRgba();
    ASSERT_EQ(with.size(), without.size());
    long differing = 0;
    for (size_t i = 0; i < with.size(); ++i) differing += with[i] != without[i];
    EXPECT_EQ(differing, 0);
    // The scene is not empty: the lit wall and the glass both show.
    EXPECT_GT(red(pixelAt({10, 10, kWallZ})), 20);
    EXPECT_GT(blue(pixelAt({0, 0, 6.0f})), 40);
}

}  // namespace
