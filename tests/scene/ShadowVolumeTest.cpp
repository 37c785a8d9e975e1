// Shadow volumes without GL: silhouettes and caps of a box and an open
// square, extrusion to the shadow reach, and the guards for a vertex on the
// light and a node scaled to nothing.
#include "scene/ShadowVolume.h"

#include <gtest/gtest.h>

#include <cmath>

#include "SceneFixtures.h"

namespace {

// Keeps the loaded object next to its volume, so a test can read the object's rest positions
// beside what the volume produced from them.
struct Built {
    std::unique_ptr<SceneObject> object;
    ShadowVolume volume;
};

// Wraps the mesh in a file with one material and a root node at the origin, marks it as a shadow
// caster, loads it and builds the volume from its first geometry, passing null and false for the
// last two arguments.
Built buildVolume(const FobGeometry& mesh) {
    FobFile f;
    f.materials = {plainMaterial()};
    FobGeometry g = mesh;
    g.node = addNode(f, "root", {0, 0, 0});
    g.castsShadows = 1;
    f.geometries = {g};
    Built b{loadObject(f, nullptr), {}};
    b.volume.build(b.object->geometries()[0], nullptr, false);
    return b;
}

TEST(ShadowVolumeTest, SilhouetteAndCapsByShape) {
    struct Case {
        const char* name;
        FobGeometry mesh;
        int withCaps;
        int withoutCaps;
    };
    // Counts are in vertices, three per triangle: the box's four silhouette edges give two
    // triangles each, 8 × 3 = 24, and its caps add its 12 triangles, 36 more; the square's caps
    // come to 2 × 3 = 6 and its open edges add nothing.
    const Case cases[] = {
        {"box lit from one side: four silhouette edges", makeBox({0, 0, 0}, 1.0f), 8 * 3 + 12 * 3, 8 * 3},
        {"open square facing the light: caps only", makeSquare(0.0f, 1.0f), 2 * 3, 0},
    };
    for (const Case& c : cases) {
        Built b = buildVolume(c.mesh);
        const Matrix4x3 world = Matrix4x3::identity();
        // The light sits 10 units down the z axis with a reach of 50, and the last argument turns
        // the caps on or off.
        EXPECT_EQ(b.volume.buildFor(world, {0, 0, -10}, 50.0f, true), c.withCaps) << c.name;
        EXPECT_EQ(b.volume.buildFor(world, {0, 0, -10}, 50.0f, false), c.withoutCaps) << c.name;
    }
}

TEST(ShadowVolumeTest, VerticesSitJustBehindTheSurfaceAndAtTheReach) {
    Built b = buildVolume(makeBox({0, 0, 0}, 1.0f));
    const Vector3 light{0, 0, -10};
    b.volume.buildFor(Matrix4x3::identity(), light, 30.0f, true);
    // Six floats per mesh vertex, in the order of the geometry's positions: first the point pushed
    // just past the surface, then the point at the reach.
    const auto v = b.volume.volumeVertices();
    const auto& positions = b.object->geometries()[0].positions;
    for (size_t i = 0; i < positions.size(); ++i) {
        const Vector3 nearPoint{v[6 * i], v[6 * i + 1], v[6 * i + 2]};
        const Vector3 farPoint{v[6 * i + 3], v[6 * i + 4], v[6 * i + 5]};
        EXPECT_NEAR(nearPoint.distance(light), positions[i].distance(light) + ShadowVolume::kSurfaceOffset, 1e-4f);
        EXPECT_NEAR(farPoint.distance(light), 30.0f, 1e-3f);
    }
    // No receiver in range: reach 0 puts every extruded vertex on the light.
    b.volume.buildFor(Matrix4x3::identity(), light, 0.0f, true);
    // v is read again after the rebuild, and the far point of vertex 0 is expected to lie on the
    // light.
    EXPECT_NEAR(Vector3(v[3], v[4], v[5]).distance(light), 0.0f, 1e-5f);
}

// Three cases: the light exactly on a box corner; a world matrix scaled to zero with the light off
// the origin; and zero scale with the light at the origin, where every transformed vertex lands on
// the light.
TEST(ShadowVolumeTest, DegenerateCasesStayFinite) {
    Built b = buildVolume(makeBox({0, 0, 0}, 1.0f));
    const Vector3 corner = b.object->geometries()[0].positions[0];
    Matrix4x3 nothing = Matrix4x3::identity();
    nothing.scaleColumns(0.0f, 0.0f, 0.0f);
    for (const auto& [world, light] : {std::pair{Matrix4x3::identity(), corner}, std::pair{nothing, Vector3{0, 0, -5}},
                                       std::pair{nothing, Vector3{0, 0, 0}}}) {
        b.volume.buildFor(world, light, 20.0f, true);
        for (float x : b.volume.volumeVertices()) ASSERT_TRUE(std::isfinite(x));
        for (float x : b.volume.facingValues()) ASSERT_TRUE(std::isfinite(x));
    }
}

}  // namespace
