// FOB loading: every record kind written by the FobWriter comes back with its
// log lines; damaged files are refused cleanly and leave an empty object.
#include "scene/FobLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "MeshFixtures.h"
#include "SceneFixtures.h"
#include "resources/VirtualFile.h"
#include "tools/FobWriter.h"
#include "scene/SceneObject.h"
#include "support/LogCapture.h"

namespace {

// Texture loading is turned off so texture records stay unloaded, which is why the texture at
// index 2 keeps the manager's default parameter.
SceneOptions noTextures() {
    SceneOptions o;
    o.loadTextures = false;
    return o;
}

// Wraps the bytes in a memory file named "test.fob". loadFrom returns 1 when the object loads and
// 0 when it is refused.
int loadBytes(SceneObject& object, const std::vector<uint8_t>& bytes) {
    auto file = VirtualFile::openMemory("test.fob", bytes.data(), bytes.size());
    return object.loadFrom(*file, "test.fob", "");
}

TEST(FobLoader, EveryRecordKindRoundTrips) {
    LogCapture log;
    SceneObject object(nullptr, noTextures());
    // The fixture holding every record kind is written to bytes and loaded back, so this test
    // checks writer and loader together; log.all() shows the log lines if loading fails.
    ASSERT_EQ(loadBytes(object, FobWriter::write(everyRecordKind())), 1) << log.all();

    ASSERT_EQ(object.nodes().size(), 3u);
    EXPECT_EQ(object.nodes()[1].kind(), TransformNode::kJoint);
    // The joint node's orientation is kept as read, here a y value of 90.
    EXPECT_EQ(object.nodes()[1].orientationValue().y, 90.0f);
    EXPECT_TRUE(object.nodes()[1].isAnimated());
    EXPECT_EQ(object.particleNodeCount(), 1);
    ASSERT_EQ(object.nodes()[2].constraintCount(), 1);
    EXPECT_EQ(object.curves().size(), 4u);  // the unknown channel is stored too

    ASSERT_EQ(object.materials().size(), 2u);
    const Material& shiny = *object.materials()[1];
    EXPECT_EQ(shiny.textures().layer1, 0);
    EXPECT_EQ(shiny.textures().layer2, 2);
    EXPECT_EQ(shiny.textures().blend, 0);  // the last layer carried none
    // The shiny material's specular colour comes back as written, while the diffuse-only material
    // gets black with alpha 1.
    EXPECT_EQ(shiny.specular(), (ColourRgba{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(shiny.transparencyMax(), 0.8f);
    EXPECT_EQ(object.materials()[0]->specular(), (ColourRgba{0, 0, 0, 1}));  // diffuse only: no specular

    ASSERT_EQ(object.geometries().size(), 2u);
    const Geometry& grid = object.geometries()[0];
    EXPECT_EQ(grid.uvSetCount, 2);
    EXPECT_EQ(grid.triangleCount(), 8);
    EXPECT_TRUE(grid.prepared);
    EXPECT_EQ(grid.lodGroup, -1);  // the group names node 0, whose last geometry is the cube
    EXPECT_EQ(object.geometries()[1].lodGroup, 0);
    EXPECT_EQ(object.geometries()[1].skinCluster, 0);

    ASSERT_EQ(object.lodGroups().size(), 1u);
    const auto& entries = object.lodGroups()[0].entries;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].geometry, 1);  // the last geometry of node 0
    EXPECT_EQ(entries[2].geometry, -1);
    EXPECT_EQ(entries[0].upperBound, 10.0f);  // equal distances bound each other
    EXPECT_EQ(entries[1].upperBound, 10.0f);
    EXPECT_EQ(entries[2].upperBound, 10.0f);

    const auto& weights = object.skinClusters()[0].weights;
    // A joint index of -1 marks a missing influence, and then its weight is 0, as for vertex 4.
    EXPECT_EQ(weights[0].jointA, 1);
    EXPECT_EQ(weights[0].jointB, -1);
    EXPECT_EQ(weights[1].jointA, -1);
    EXPECT_EQ(weights[2].jointB, 0);
    EXPECT_EQ(weights[2].weightA, 0.25f);
    EXPECT_EQ(weights[3].jointB, -1);  // one influence below 1: no joint B
    EXPECT_EQ(weights[4].jointA, -1);
    EXPECT_EQ(weights[4].weightA, 0.0f);

    ASSERT_EQ(object.cameras().size(), 1u);
    EXPECT_EQ(object.cameras()[0]->backgroundColour(), 0xFF7F00u);
    ASSERT_EQ(object.lights().size(), 4u);
    EXPECT_EQ(object.lights()[2]->coneHalfAngle(), 30.0f);
    EXPECT_FALSE(object.lights()[3]->illuminates());
    ASSERT_EQ(object.instances().size(), 1u);
    EXPECT_EQ(object.instances()[0].lodGroup, 0);
    EXPECT_EQ(object.textures().size(), 4u);  // the three records and the spark texture
    EXPECT_EQ(object.textures()[1]->placement().mode(), TexturePlacement::kCubeReflection);
    EXPECT_EQ(object.textures()[2]->parameter(), 1.0f);  // not loaded: the manager keeps its defaults

    // No text table is set, so each expected line is in identifier-and-arguments form, alongside
    // the loader's plain-text LOD lines.
    for (const char* line : {"txt_AddTransformNode [1, joint, 0]", "txt_MaterialError [shiny]",
                             "txt_AddMaterial [shiny, 3]", "txt_UVSetError [grid]", "txt_AddGeometrie [grid, 0, 9, 8]",
                             "Adding LOD-Group 0 with 3 entries nodeindex: 0", "Adding Geometrie -1 to LODGroup 0",
                             "txt_AddSkincluster [skin, 1]", "txt_AddCamera [cam, 0]", "txt_AddConstraint [0, 0, 2]",
                             "txt_AddLight [flare, 0]", "txt_AddInstance [0, 1, 2]", "Creating ExecuteList"}) {
        EXPECT_TRUE(log.contains(line)) << line << "\n" << log.all();
    }
}

TEST(FobLoader, EmptyObjectAndBadStarts) {
    LogCapture log;
    FobWriter w;
    // The smallest accepted file: the "FANO" tag, one 32-bit integer and the end chunk. It loads
    // as an object with no records.
    w.tag("FANO");
    w.i32(7);
    w.chunk("ENDF");
    SceneObject empty(nullptr, noTextures());
    EXPECT_EQ(loadBytes(empty, w.bytes()), 1);

    std::vector<uint8_t> bad = w.bytes();
    // Changing the first byte of the tag makes the file not FOB, which is refused with
    // txt_FOB_Error.
    bad[0] = 'X';
    SceneObject notFob(nullptr, noTextures());
    EXPECT_EQ(loadBytes(notFob, bad), 0);
    EXPECT_TRUE(log.contains("txt_FOB_Error"));

    std::vector<uint8_t> unknown = w.bytes();
    // Overwriting the four bytes at offset 12 replaces the end chunk with an unknown one, which is
    // refused silently.
    std::memcpy(unknown.data() + 12, "XXXX", 4);
    log.clear();
    SceneObject unknownChunk(nullptr, noTextures());
    EXPECT_EQ(loadBytes(unknownChunk, unknown), 0);
    EXPECT_EQ(log.lines().size(), 0u);  // no message for an unknown chunk

    // This constructor loads from a path. A missing file leaves loadResult 0 and logs
    // txt_LoadObject with the path.
    SceneObject missing("", "", "/nonexistent/dir/none.fob", nullptr, noTextures());
    EXPECT_EQ(missing.loadResult(), 0);
    EXPECT_TRUE(log.contains("txt_LoadObject [/nonexistent/dir/none.fob]"));
}

TEST(FobLoader, TruncatedFilesAreRefusedAtEveryByte) {
    LogCapture log;
    FobFile f = everyRecordKind();
    // The fixture is cut down to one 1x1 grid, one LOD entry and no skins, which keeps the loop
    // over every prefix short.
    f.geometries.resize(1);
    f.geometries[0] = makeGrid(1, 1, 1);
    f.lodGroups[0].entries.resize(1);
    f.skins.clear();
    const std::vector<uint8_t> bytes = FobWriter::write(f);
    // cut + 4 < size stops at size - 5, so every prefix tried lacks at least the last five bytes.
    // Each one must be refused with nothing partly loaded left in the object.
    for (size_t cut = 0; cut + 4 < bytes.size(); ++cut) {
        SceneObject object(nullptr, noTextures());
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
        ASSERT_EQ(loadBytes(object, part), 0) << cut;
        ASSERT_TRUE(object.nodes().empty() && object.geometries().empty() && object.materials().empty() &&
                    object.curves().empty())
            << cut;
    }
}

TEST(FobLoader, IndicesAndCountsOutOfRangeAreRefused) {
    struct Damage {
        const char* what;
        void (*apply)(FobFile&);
    };
    // Each damage makes one index or count point outside its table, for example a node's parent
    // set to 3 when the fixture has 3 nodes (0 to 2).
    const Damage cases[] = {
        {"triangle vertex", [](FobFile& f) { f.geometries[0].triangles[0].vertices[1] = 99; }},
        {"negative triangle vertex", [](FobFile& f) { f.geometries[0].triangles[0].vertices[0] = -1; }},
        {"edge vertex", [](FobFile& f) { f.geometries[0].edges[0][2] = 9; }},
        {"uv index", [](FobFile& f) { f.geometries[0].triangles[1].uv[0][2] = 1000; }},
        {"material", [](FobFile& f) { f.geometries[0].triangles[0].material = 2; }},
        {"parent", [](FobFile& f) { f.nodes[1].parent = 3; }},
        {"layer texture", [](FobFile& f) { f.materials[0].layers[0].first = 3; }},
        {"constraint target", [](FobFile& f) { f.constraints[0].target = 5; }},
        {"geometry node", [](FobFile& f) { f.geometries[0].node = 3; }},
        {"instance geometry", [](FobFile& f) { f.instances[0][0] = 2; }},
        {"skin geometry", [](FobFile& f) { f.skins[0].geometry = 2; }},
        {"skin joint", [](FobFile& f) { f.skins[0].influences[0] = {{7, 0.5f}}; }},
        {"flare texture", [](FobFile& f) { f.lights[3].flareTexture = 3; }},
        {"light node", [](FobFile& f) { f.lights[0].node = -2; }},
    };
    // Each case starts from a fresh fixture, so only one damage is present at a time.
    for (const Damage& d : cases) {
        LogCapture log;
        FobFile f = everyRecordKind();
        d.apply(f);
        SceneObject object(nullptr, noTextures());
        EXPECT_EQ(loadBytes(object, FobWriter::write(f)), 0) << d.what;
        EXPECT_TRUE(log.contains("txt_FOB_ChunkError")) << d.what;
        EXPECT_TRUE(object.geometries().empty() && object.nodes().empty()) << d.what;
    }
}

TEST(FobLoader, SkinOfAnotherVertexCountIsRefusedAloneAndTheMeshDrawsUnskinned) {
    // A cluster listing one vertex too few or too many is dropped with a line
    // naming it; the file, and a good cluster after it, still load.
    for (const int extra : {-1, 1}) {
        LogCapture log;
        FobFile f = everyRecordKind();
        FobSkin bad = f.skins[0];
        bad.name = "wrong";
        // Geometry 1 has 8 vertices, so the cluster lists 7 or 9 influences, padded with full
        // weight on joint 1.
        bad.influences.resize(size_t(8 + extra), {{1, 1.0f}});
        SceneObject alone(nullptr, noTextures());
        FobFile onlyBad = f;
        onlyBad.skins = {bad};
        // Only the bad cluster is present: the file still loads, no cluster is kept and geometry 1
        // is left with no skin cluster (-1).
        ASSERT_EQ(loadBytes(alone, FobWriter::write(onlyBad)), 1) << log.all();
        EXPECT_TRUE(alone.skinClusters().empty());
        EXPECT_EQ(alone.geometries()[1].skinCluster, -1);
        const std::string line = "txt_SkinVertexCountError [wrong, " + std::to_string(8 + extra) + ", 1, 8]";
        EXPECT_TRUE(log.contains(line)) << log.all();

        // With the bad cluster first, the good one becomes cluster 0 once the bad one is dropped,
        // and geometry 1 refers to that index.
        f.skins = {bad, f.skins[0]};
        SceneObject both(nullptr, noTextures());
        ASSERT_EQ(loadBytes(both, FobWriter::write(f)), 1) << log.all();
        ASSERT_EQ(both.skinClusters().size(), 1u);
        EXPECT_EQ(both.skinClusters()[0].name, "skin");
        EXPECT_EQ(both.geometries()[1].skinCluster, 0);
        EXPECT_EQ(both.skinClusters()[0].weights[2].weightA, 0.25f);
    }
}

TEST(FobLoader, HugeAndNegativeCountsAndRepeatedChunks) {
    // Each chunk ID is tried with a count of -1, 2147483647 and 536870912, and every combination
    // must be refused with txt_FOB_ChunkError.
    for (const int32_t count : {-1, 0x7FFFFFFF, 0x20000000}) {
        for (const char* id : {"NODE", "GEOM", "MATL", "TEXT", "LIGT", "SKIN", "LODG", "CAMR", "CSTR", "INST"}) {
            LogCapture log;
            FobWriter w;
            w.tag("FANO");
            w.i32(0);
            w.chunk(id);
            w.i32(count);
            w.chunk("ENDF");
            SceneObject object(nullptr, noTextures());
            EXPECT_EQ(loadBytes(object, w.bytes()), 0) << id << " " << count;
            EXPECT_TRUE(log.contains("txt_FOB_ChunkError")) << id;
        }
    }
    LogCapture log;
    FobWriter w;
    w.tag("FANO");
    w.i32(0);
    // Two INST chunks, each with a count of 0, are refused: a repeated chunk is not accepted even
    // when it is empty.
    for (int i = 0; i < 2; ++i) {
        w.chunk("INST");
        w.i32(0);
    }
    w.chunk("ENDF");
    SceneObject twice(nullptr, noTextures());
    EXPECT_EQ(loadBytes(twice, w.bytes()), 0);
}

TEST(FobLoader, UnknownTypesBecomePlaceholdersAndLongNamesAreCut) {
    LogCapture log;
    FobFile f = everyRecordKind();
    // Shading 5, light type 9 and texture type 7 are not known kinds, so the materials, lights and
    // textures they make are examined below.
    f.materials[0].shading = 5;
    f.materials[0].curves = {{40, 4, 4, {{0, 1, 0, 0}, {1, 2, 0, 0}}}};
    f.lights[1].type = 9;
    f.textures[0].type = 7;
    f.nodes[0].name = std::string(200, 'n');
    SceneObject object(nullptr, noTextures());
    ASSERT_EQ(loadBytes(object, FobWriter::write(f)), 0);  // a 200-byte name runs into the next field

    f.nodes[0].name = std::string(127, 'n');
    std::vector<uint8_t> bytes = FobWriter::write(f);
    // Remove the zero after the 127 characters: 128 bytes without a zero.
    const std::string marker(127, 'n');
    auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
    ASSERT_NE(at, bytes.end());
    *(at + 127) = 'x';
    SceneObject cut(nullptr, noTextures());
    ASSERT_EQ(loadBytes(cut, bytes), 1) << log.all();
    // The name comes back as its first 127 characters and the file still loads.
    EXPECT_EQ(std::string(cut.nodes()[0].name()), marker);
    EXPECT_EQ(cut.materials().size(), 2u);
    EXPECT_FALSE(cut.materials()[0]->isAnimated());  // the placeholder's curves bind to nothing
    // The unknown light type leaves an empty slot, while the material with unknown shading becomes
    // a placeholder that is kept and logged.
    EXPECT_EQ(cut.lights()[1], nullptr);
    EXPECT_EQ(cut.textures().size(), 4u);  // with the spark texture of the marked node
    EXPECT_TRUE(log.contains("unknown shading 5"));
}

}  // namespace
