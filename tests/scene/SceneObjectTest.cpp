// The object model after loading: node update order, level-of-detail choice,
// light collection and cameras placed at a time.
#include "scene/SceneObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "MeshFixtures.h"
#include "SceneFixtures.h"
#include "motion/AnimCurve.h"
#include "resources/VirtualFile.h"
#include "support/LogCapture.h"

namespace {

// A camera at the origin, for update's view.
struct Viewer {
    // Updated once at time zero with default arguments, before it is handed to update.
    Viewer() { camera.update({}, {}, 0.0f); }
    Camera camera{"viewer", -1, 1.0f, 1000.0f};
};

TEST(SceneObject, UpdateOrderPlacesParentsBeforeChildren) {
    LogCapture log;
    FobFile f;
    f.materials = {plainMaterial()};
    // Children listed before their parents, a joint chain and a two-node loop.
    addNode(f, "grandchild", {1, 0, 0}, 2);        // 0
    addNode(f, "joint2", {0, 1, 0}, 3, 1);         // 1
    addNode(f, "child", {0, 0, 2}, 4);             // 2
    addNode(f, "joint1", {3, 0, 0}, 4, 1);         // 3
    addNode(f, "root", {10, 0, 0});                // 4
    // loopA and loopB are each other's parent, with no root between them. The order must still
    // hold each of them once.
    addNode(f, "loopA", {}, 6);                    // 5
    addNode(f, "loopB", {}, 5);                    // 6
    auto object = loadObject(f, nullptr);
    ASSERT_EQ(object->loadResult(), 1) << log.all();
    const auto order = object->nodeOrder();
    ASSERT_EQ(order.size(), 7u);
    std::vector<int> place(7, -1);
    // place maps each node to its position in the order. A leftover -1 marks a node that was never
    // listed.
    for (size_t i = 0; i < order.size(); ++i) place[size_t(order[i])] = int(i);
    EXPECT_EQ(std::count(place.begin(), place.end(), -1), 0) << "every node once";
    // Only the four nodes outside the loop are checked, since a loop has no parent-first order.
    for (int child : {0, 1, 2, 3}) {
        const int parent = object->nodes()[size_t(child)].parentIndex();
        EXPECT_LT(place[size_t(parent)], place[size_t(child)]) << child;
    }
    // One update places every node in its parent's frame, whatever the listing order.
    object->update(Viewer().camera, 0.0f);
    const Vector3 root = object->nodes()[4].worldTranslation();
    const Vector3 grandchild = object->nodes()[0].worldTranslation();
    const Vector3 joint2 = object->nodes()[1].worldTranslation();
    // Only lengths are compared, so the result does not depend on how parent frames rotate the
    // offsets: (1, 0, 0) + (0, 0, 2) for the grandchild and (0, 1, 0) + (3, 0, 0) for joint2.
    EXPECT_NEAR((grandchild - root).length(), Vector3(1, 0, 2).length(), 1e-4f);
    EXPECT_NEAR((joint2 - root).length(), Vector3(3, 1, 0).length(), 1e-4f);
}

TEST(SceneObject, LevelOfDetailFollowsTheCameraDistance) {
    LogCapture log;
    FobFile f;
    f.materials = {plainMaterial()};
    const int groupNode = addNode(f, "lod", {});
    const int nearNode = addNode(f, "near", {}, groupNode);
    const int emptyNode = addNode(f, "empty", {}, groupNode);
    const int farNode = addNode(f, "far", {}, groupNode);
    for (int node : {nearNode, farNode}) {
        FobGeometry box = makeBox({0, 0, 0}, 1.0f);
        box.node = node;
        f.geometries.push_back(box);
    }
    // near from 0 to 10, a node without geometry, far from 20 on.
    f.lodGroups = {{groupNode, {{nearNode, 0.0f}, {emptyNode, 10.0f}, {farNode, 20.0f}}}};
    auto object = loadObject(f, nullptr);
    ASSERT_EQ(object->loadResult(), 1) << log.all();
    ASSERT_EQ(object->lodGroups().size(), 1u);
    // One update places the nodes before distances are taken from the group node.
    object->update(Viewer().camera, 0.0f);
    const Vector3 centre = object->nodes()[size_t(groupNode)].worldTranslation();
    struct Case {
        float distance;
        int geometry;
    } cases[] = {{0.0f, 0}, {9.5f, 0}, {15.0f, 1}, {25.0f, 1}, {5000.0f, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(object->chooseLevelOfDetail(0, groupNode, centre + Vector3(0, 0, c.distance)), c.geometry)
            << c.distance;
    }
    // The first argument is the group index. With one group, both 1 and -1 give -1.
    EXPECT_EQ(object->chooseLevelOfDetail(1, groupNode, centre), -1);
    EXPECT_EQ(object->chooseLevelOfDetail(-1, groupNode, centre), -1);
}

TEST(SceneObject, LevelOfDetailDistancesScaleWithTheFactor) {
    LogCapture log;
    FobFile f;
    f.materials = {plainMaterial()};
    const int groupNode = addNode(f, "lod", {});
    for (int i = 0; i < 2; ++i) {
        FobGeometry box = makeBox({0, 0, 0}, 1.0f);
        box.node = addNode(f, i ? "far" : "near", {}, groupNode);
        f.geometries.push_back(box);
    }
    f.lodGroups = {{groupNode, {{1, 0.0f}, {2, 10.0f}}}};
    SceneOptions options;
    options.loadTextures = false;
    // A factor of 2 doubles each switch distance, so the far box takes over at 20 instead of 10.
    options.lodFactor = 2.0f;
    SceneObject object(nullptr, options);
    const std::vector<uint8_t> bytes = FobWriter::write(f);
    auto file = VirtualFile::openMemory("lod.fob", bytes.data(), bytes.size());
    ASSERT_EQ(object.loadFrom(*file, "lod.fob", ""), 1) << log.all();
    object.update(Viewer().camera, 0.0f);
    const Vector3 centre = object.nodes()[size_t(groupNode)].worldTranslation();
    EXPECT_EQ(object.chooseLevelOfDetail(0, groupNode, centre + Vector3(0, 0, 15.0f)), 0);  // 15 < 2 x 10
    EXPECT_EQ(object.chooseLevelOfDetail(0, groupNode, centre + Vector3(0, 0, 25.0f)), 1);
}

TEST(SceneObject, CollectLightsSortsLightsFlaresAndAmbient) {
    LogCapture log;
    FobFile f = everyRecordKind();  // sun, fill (ambient), spot, flare
    // A copy of the ambient fill light, appended last so that it lands at table index 4.
    FobLight second = f.lights[1];
    second.name = "fill2";
    f.lights.push_back(second);
    auto object = loadObject(f, nullptr);
    ASSERT_EQ(object->loadResult(), 1) << log.all();
    std::vector<const Light*> lights, flares;
    const Light* ambient = nullptr;
    SceneObject::LightTotals totals;
    object->collectLights(lights, flares, &ambient, &totals);
    const auto& table = object->lights();
    ASSERT_EQ(table.size(), 5u);
    EXPECT_EQ(ambient, table[4].get()) << "the last ambient light wins";
    for (const Light* l : lights) EXPECT_TRUE(l->illuminates());
    // The ambient light comes back through the ambient pointer and is not listed among the lights.
    EXPECT_EQ(std::count(lights.begin(), lights.end(), table[1].get()), 0);
    EXPECT_EQ(std::count(flares.begin(), flares.end(), table[3].get()), 1) << "the flare light";
    EXPECT_EQ(std::count(flares.begin(), flares.end(), table[0].get()), 1) << "the directional light";
    EXPECT_EQ(totals.lights, int(lights.size()));
    EXPECT_EQ(totals.materials, int(object->materials().size()));
    EXPECT_EQ(totals.textures, int(object->textures().size()));
    // A second object adds to the same lists and totals.
    object->collectLights(lights, flares, &ambient, &totals);
    EXPECT_EQ(totals.lights, int(lights.size()));
    EXPECT_EQ(totals.materials, 2 * int(object->materials().size()));
}

TEST(SceneObject, CameraFollowsItsNodeAtTheGivenTime) {
    LogCapture log;
    FobFile f;
    const int node = addNode(f, "dolly", {0, 0, 0});
    // Translate X goes from 0 at time 0 to 20 at time 10, so the camera is expected at |x| = 2 x
    // time: 0, 10 and 20.
    f.nodes[size_t(node)].curves = {{kChannelTranslateX, 4, 4, {{0, 0, 0, 0}, {10, 20, 0, 0}}}};
    FobCamera camera;
    camera.name = "cam";
    camera.node = node;
    f.cameras = {camera};
    auto object = loadObject(f, nullptr);
    ASSERT_EQ(object->loadResult(), 1) << log.all();
    ASSERT_NE(object->cameraAt(0), nullptr);
    // With one camera record, index 1 and negative indices give null.
    EXPECT_EQ(object->cameraAt(1), nullptr);
    EXPECT_EQ(object->cameraAt(-1), nullptr);
    for (const float time : {0.0f, 5.0f, 10.0f}) {
        object->update(Viewer().camera, time);
        const Vector3 expected = object->nodes()[size_t(node)].worldTranslation();
        const Vector3 at = object->cameraAt(0)->position();
        EXPECT_NEAR((at - expected).length(), 0.0f, 1e-3f) << time;
        // Only the magnitude of x is checked here; the check above ties the camera to its node's
        // world translation.
        EXPECT_NEAR(std::abs(at.x), 2.0f * time, 1e-3f) << time;
    }
}

}  // namespace
