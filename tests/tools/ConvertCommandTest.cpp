// convert: models made here in three source formats go through the tool and
// come back through the engine's own loader, compared with the source.
#include "tools/ConvertCommand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <assimp/quaternion.h>

#include "motion/TransformNode.h"
#include "render/PictureReader.h"
#include "resources/VirtualFile.h"
#include "scene/SceneObject.h"
#include "support/CommandRunner.h"
#include "support/LogCapture.h"
#include "support/PictureFixtures.h"
#include "support/TempDir.h"
#include "tools/ModelConverter.h"

namespace {

// A single runner serves every test in this file.
const CommandRunner run;

// Loads a converted object as the engine does (no GL, no texture files).
std::unique_ptr<SceneObject> loadObject(const TempDir& dir, const std::string& name) {
    SceneOptions options;
    options.loadTextures = false;
    const std::string path = dir.file(name);
    // The caller checks loadResult() == 1 before using the object.
    return std::make_unique<SceneObject>("", "", path.c_str(), nullptr, options);
}

// Linear search by name; -1 when absent, which the callers' ASSERT_GE then catches.
int nodeNamed(const SceneObject& object, const std::string& name) {
    for (size_t i = 0; i < object.nodes().size(); ++i) {
        if (name == object.nodes()[i].name()) return int(i);
    }
    return -1;
}

// A copy of the only curve of a channel with more than one key (a curve
// remembers its last segment, so the object's own stay untouched).
std::unique_ptr<AnimCurve> animatedCurve(const SceneObject& object, int channel) {
    for (const AnimCurve& c : object.curves()) {
        if (c.channel() != channel || c.keyCount() < 2) continue;
        auto copy = std::make_unique<AnimCurve>(c.keyCount(), c.channel(), 4, 4);
        // Keys are re-added in their order and finish() is called before evaluate is used, as the
        // copy starts empty.
        for (int k = 0; k < c.keyCount(); ++k) {
            const AnimCurve::Key& key = c.key(k);
            copy->addKey(key.time, key.value, key.inAngle, key.outAngle);
        }
        copy->finish();
        return copy;
    }
    ADD_FAILURE() << "no animated curve on channel " << channel;
    // After the failure a one-key curve is returned so the caller can still evaluate it without a
    // null pointer.
    return std::make_unique<AnimCurve>(1, channel, 4, 4);
}

bool hasErrorLine(const LogCapture& log) {
    for (const auto& line : log.lines()) {
        // Only error lines count; warnings do not fail the checks.
        if (line.severity == Severity::kError) return true;
    }
    return false;
}

// A cube with one normal per face (the importer splits its corners) and a
// sphere with smooth normals, in two materials, one textured by a picture
// whose sides are not powers of two.
std::string objCubeAndSphere(int rings, int segments, int* sphereTriangles) {
    std::string s = "mtllib scene.mtl\no cube\n";
    // Corner i takes its coordinates from its bits, x from bit 0, y from bit 1, z from bit 2; e.g.
    // i = 5 gives (1, 0, 1). OBJ indices start at 1, so corner i is vertex i + 1.
    for (int i = 0; i < 8; ++i) s += "v " + std::to_string(i & 1) + " " + std::to_string(i >> 1 & 1) + " " + std::to_string(i >> 2 & 1) + "\n";
    s += "vn -1 0 0\nvn 1 0 0\nvn 0 -1 0\nvn 0 1 0\nvn 0 0 -1\nvn 0 0 1\nusemtl red\n";
    // Each row lists one face's four corners (1-based); face f uses normal f + 1, so row 0, made
    // of corners 1, 5, 7 and 3, is the x = 0 face with normal (-1, 0, 0).
    const int faces[6][4] = {{1, 5, 7, 3}, {2, 4, 8, 6}, {1, 2, 6, 5}, {3, 7, 8, 4}, {1, 3, 4, 2}, {5, 6, 8, 7}};
    for (int f = 0; f < 6; ++f) {
        s += "f";
        // The v//n form gives a position and a normal with no texture coordinate, so the cube
        // carries no UVs.
        for (int c = 0; c < 4; ++c) s += " " + std::to_string(faces[f][c]) + "//" + std::to_string(f + 1);
        s += "\n";
    }
    s += "o sphere\nusemtl textured\n";
    // Rings run from 0 to rings inclusive, from the pole at y = 1 to the pole at y = -1, each with
    // segments vertices, so both poles are rings of coincident points; x is moved by 3, so the
    // sphere spans x 2 to 4 beside the cube.
    for (int r = 0; r <= rings; ++r) {
        for (int g = 0; g < segments; ++g) {
            const double th = M_PI * r / rings, ph = 2 * M_PI * g / segments;
            const double x = std::sin(th) * std::cos(ph), y = std::cos(th), z = std::sin(th) * std::sin(ph);
            s += "v " + std::to_string(x + 3) + " " + std::to_string(y) + " " + std::to_string(z) + "\n";
            s += "vn " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + "\n";
            // UVs follow the grid: u = g / segments and v = r / rings.
            s += "vt " + std::to_string(double(g) / segments) + " " + std::to_string(double(r) / rings) + "\n";
        }
    }
    *sphereTriangles = 0;
    // Corner k of the sphere: position 9 + k (after the cube's 8), UV 1 + k,
    // normal 7 + k (after the cube's 6).
    auto corner = [&](int r, int g) {
        // g % segments wraps the last column back to column 0, closing the seam without extra
        // vertices; with 8 segments, g + 1 = 8 becomes 0.
        const int k = r * segments + g % segments;
        return " " + std::to_string(9 + k) + "/" + std::to_string(1 + k) + "/" + std::to_string(7 + k);
    };
    for (int r = 0; r < rings; ++r) {
        for (int g = 0; g < segments; ++g) {
            // At the poles one triangle of each quad would have two corners on the same pole ring
            // and no area, so the top ring skips the first triangle and the bottom ring the
            // second.
            if (r > 0) {
                s += "f" + corner(r, g) + corner(r, g + 1) + corner(r + 1, g + 1) + "\n";
                ++*sphereTriangles;
            }
            if (r < rings - 1) {
                s += "f" + corner(r, g) + corner(r + 1, g + 1) + corner(r + 1, g) + "\n";
                ++*sphereTriangles;
            }
        }
    }
    return s;
}

TEST(ConvertCommand, ObjKeepsMaterialsTexturesAndHardEdges) {
    LogCapture log;
    TempDir dir;
    int sphereTriangles = 0;
    // 6 rings and 8 segments give 2 * 6 * 8 - 2 * 8 = 80 sphere triangles.
    dir.write("in/scene.obj", objCubeAndSphere(6, 8, &sphereTriangles));
    dir.write("in/scene.mtl", "newmtl red\nKd 1 0 0\nKs 0.5 0.5 0.5\nNs 20\n\nnewmtl textured\nKd 1 1 1\nmap_Kd pic.bmp\n");
    // A 6 by 4 picture: 6 is not a power of two, so the converter has to resize it.
    const TestImage image = makePattern(6, 4, false);
    dir.write("in/pic.bmp", asString(encodeBmp(image)));
    std::string out;
    ASSERT_EQ(run(runConvert, {dir.file("in/scene.obj"), dir.file("out/scene.fob"), "--strips"}, &out), 0) << log.all();
    // 12 cube triangles, each of the six quads split in two, plus the sphere's.
    EXPECT_NE(out.find("triangles: " + std::to_string(12 + sphereTriangles)), std::string::npos) << out;
    EXPECT_NE(out.find("textures: 1"), std::string::npos) << out;
    EXPECT_NE(out.find("strips"), std::string::npos) << out;

    log.clear();
    auto object = loadObject(dir, "out/scene.fob");
    // log.clear() above dropped the converter's lines, so hasErrorLine sees only what the loader
    // wrote.
    ASSERT_EQ(object->loadResult(), 1) << log.all();
    EXPECT_FALSE(hasErrorLine(log)) << log.all();
    ASSERT_EQ(object->geometries().size(), 2u);
    const Geometry& cube = object->geometries()[0];
    const Geometry& sphere = object->geometries()[1];
    // Joined again to 8 corners; the 12 cube edges are hard, the face diagonals soft.
    EXPECT_EQ(cube.vertexCount(), 8);
    EXPECT_EQ(cube.triangleCount(), 12);
    EXPECT_EQ(cube.hardEdgeCount, 12);
    // 24 shading vertices: each of the 8 corners keeps one per face it touches, 3 each, so the
    // per-face normals survive the joining.
    EXPECT_EQ(cube.shadingVertices.size(), 24u);
    EXPECT_EQ(sphere.triangleCount(), sphereTriangles);
    EXPECT_EQ(sphere.hardEdgeCount, 0);
    // The sphere's smooth normals need one shading vertex per position.
    EXPECT_EQ(int(sphere.shadingVertices.size()), sphere.vertexCount());
    EXPECT_EQ(cube.cullMode, kCullBack);
    // Positions keep their place: the loader turns file (x, y, z) into (-x, -y, z).
    EXPECT_FLOAT_EQ(sphere.bounds.minimum().x, -4.0f);

    const Material* red = object->materials()[size_t(cube.triangles[0].material)].get();
    const Material* textured = object->materials()[size_t(sphere.triangles[0].material)].get();
    EXPECT_EQ(red->shading(), 1);
    // A layer1 of -1 means no texture in that layer; the textured material's layer1 must be a
    // valid index.
    EXPECT_EQ(red->textures().layer1, -1);
    ASSERT_GE(textured->textures().layer1, 0);

    // The texture sits beside the object, resized to powers of two.
    const std::string bytes = dir.read("out/pic.jpg");
    // The 6 by 4 source is written as JPEG under its own base name; 6 rounds up to 8 and 4 stays,
    // giving 8 by 4.
    auto file = VirtualFile::openMemory("pic.jpg", bytes.data(), bytes.size());
    const Picture picture = readJpeg(*file, 1, Picture::kMaxSide);
    EXPECT_EQ(picture.width, 8);
    EXPECT_EQ(picture.height, 4);
}

// Base64 with padding, used to embed the binary buffer in a data URI: three bytes form a 24-bit n
// read as four 6-bit indices, and each absent second or third byte gives '='; e.g. 4 bytes give 8
// characters ending in "==".
std::string base64(const std::vector<uint8_t>& data) {
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string s;
    for (size_t i = 0; i < data.size(); i += 3) {
        const uint32_t n = uint32_t(data[i]) << 16 | (i + 1 < data.size() ? uint32_t(data[i + 1]) << 8 : 0) |
                           (i + 2 < data.size() ? data[i + 2] : 0);
        s += kAlphabet[n >> 18 & 63];
        s += kAlphabet[n >> 12 & 63];
        s += i + 1 < data.size() ? kAlphabet[n >> 6 & 63] : '=';
        s += i + 2 < data.size() ? kAlphabet[n & 63] : '=';
    }
    return s;
}

template <class T>
void append(std::vector<uint8_t>& bytes, std::initializer_list<T> values) {
    for (T v : values) {
        const auto* b = reinterpret_cast<const uint8_t*>(&v);
        bytes.insert(bytes.end(), b, b + sizeof(T));
    }
}

// A quad skinned to a two-joint chain; joint1 turns about z through a whole
// half turn and more, joint0 slides along x.
std::string gltfSkinnedQuad() {
    std::vector<uint8_t> b;
    // The offsets on the right are each block's byte position and match the bufferViews below: 48
    // bytes of positions, 16 of joints, 64 of weights, 12 of indices, and so on to 380.
    append<float>(b, {0, 0, 0, 1, 0, 0, 0, 2, 0, 1, 2, 0});                           // 0: positions
    // Bottom vertices use joint 0 alone; top vertices list joints 0 and 1 with the weights 0.25
    // and 0.75 given below.
    append<uint8_t>(b, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0});             // 48: joints
    append<float>(b, {1, 0, 0, 0, 1, 0, 0, 0, .25f, .75f, 0, 0, .25f, .75f, 0, 0});   // 64: weights
    // Two triangles, 0-1-3 and 0-3-2, cover the quad.
    append<uint16_t>(b, {0, 1, 3, 0, 3, 2});                                          // 128: indices
    // Column-major matrices: identity for joint0, and for joint1 a translation by -1 in y, the
    // inverse of its place one unit up.
    append<float>(b, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,                 // 140: inverse binds
                      1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1});
    const float s = std::sqrt(0.5f);
    append<float>(b, {0, 1, 2, 3});                                                   // 268: times
    // Quaternions in x, y, z, w order about z: 0, 90, 180 and 270 degrees at 0, 1, 2 and 3
    // seconds; each key is within a quarter turn of the one before, so the path keeps turning the
    // same way.
    append<float>(b, {0, 0, 0, 1, 0, 0, s, s, 0, 0, 1, 0, 0, 0, s, -s});              // 284: rotations
    append<float>(b, {0, 2});                                                         // 348: times
    // joint0 slides from x 0 to x 2 over 2 seconds.
    append<float>(b, {0, 0, 0, 2, 0, 0});                                             // 356: translations
    const std::string views =
        R"({"buffer":0,"byteOffset":0,"byteLength":48},{"buffer":0,"byteOffset":48,"byteLength":16},)"
        R"({"buffer":0,"byteOffset":64,"byteLength":64},{"buffer":0,"byteOffset":128,"byteLength":12},)"
        R"({"buffer":0,"byteOffset":140,"byteLength":128},{"buffer":0,"byteOffset":268,"byteLength":16},)"
        R"({"buffer":0,"byteOffset":284,"byteLength":64},{"buffer":0,"byteOffset":348,"byteLength":8},)"
        R"({"buffer":0,"byteOffset":356,"byteLength":24})";
    const std::string accessors =
        R"({"bufferView":0,"componentType":5126,"count":4,"type":"VEC3","min":[0,0,0],"max":[1,2,0]},)"
        R"({"bufferView":1,"componentType":5121,"count":4,"type":"VEC4"},)"
        R"({"bufferView":2,"componentType":5126,"count":4,"type":"VEC4"},)"
        R"({"bufferView":3,"componentType":5123,"count":6,"type":"SCALAR"},)"
        R"({"bufferView":4,"componentType":5126,"count":2,"type":"MAT4"},)"
        R"({"bufferView":5,"componentType":5126,"count":4,"type":"SCALAR","min":[0],"max":[3]},)"
        R"({"bufferView":6,"componentType":5126,"count":4,"type":"VEC4"},)"
        R"({"bufferView":7,"componentType":5126,"count":2,"type":"SCALAR","min":[0],"max":[2]},)"
        R"({"bufferView":8,"componentType":5126,"count":2,"type":"VEC3"})";
    // The scene roots are the skinned node and joint0; joint1 is joint0's child, placed one unit
    // up y.
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,1]}],)"
           R"("nodes":[{"name":"skinned","mesh":0,"skin":0},{"name":"joint0","children":[2]},)"
           R"({"name":"joint1","translation":[0,1,0]}],)"
           R"("meshes":[{"name":"quad","primitives":[{"attributes":{"POSITION":0,"JOINTS_0":1,"WEIGHTS_0":2},"indices":3}]}],)"
           R"("skins":[{"joints":[1,2],"inverseBindMatrices":4,"skeleton":1}],)"
           R"("animations":[{"name":"wave","channels":[{"sampler":0,"target":{"node":2,"path":"rotation"}},)"
           R"({"sampler":1,"target":{"node":1,"path":"translation"}}],)"
           R"("samplers":[{"input":5,"output":6,"interpolation":"LINEAR"},{"input":7,"output":8,"interpolation":"LINEAR"}]}],)"
           R"("accessors":[)" + accessors + R"(],"bufferViews":[)" + views +
           R"(],"buffers":[{"byteLength":)" + std::to_string(b.size()) +
           R"(,"uri":"data:application/octet-stream;base64,)" + base64(b) + R"("}]})";
}

TEST(ConvertCommand, GltfKeepsSkinBindPoseAndCurves) {
    LogCapture log;
    TempDir dir;
    dir.write("quad.gltf", gltfSkinnedQuad());
    std::string out;
    ASSERT_EQ(run(runConvert, {dir.file("quad.gltf"), dir.file("quad.fob")}, &out), 0) << log.all();
    EXPECT_NE(out.find("skin clusters: 1"), std::string::npos) << out;

    log.clear();
    auto object = loadObject(dir, "quad.fob");
    ASSERT_EQ(object->loadResult(), 1) << log.all();
    EXPECT_FALSE(hasErrorLine(log)) << log.all();
    const int joint0 = nodeNamed(*object, "joint0"), joint1 = nodeNamed(*object, "joint1");
    ASSERT_GE(joint0, 0);
    ASSERT_GE(joint1, 0);
    EXPECT_EQ(object->nodes()[size_t(joint0)].kind(), 1);
    EXPECT_EQ(object->nodes()[size_t(joint1)].kind(), 1);
    // Bind pose: joint1 one unit up the file's y axis, which the engine holds
    // as -1; the bind matrix is its inverse.
    const Vector3 bind = object->nodes()[size_t(joint1)].bind().translation();
    EXPECT_NEAR(bind.x, 0.0f, 1e-5f);
    EXPECT_NEAR(bind.y, 1.0f, 1e-5f);
    EXPECT_NEAR(bind.z, 0.0f, 1e-5f);

    ASSERT_EQ(object->skinClusters().size(), 1u);
    const SkinCluster& skin = object->skinClusters()[0];
    const Geometry& quad = object->geometries()[size_t(skin.geometry)];
    ASSERT_EQ(skin.weights.size(), size_t(quad.vertexCount()));
    EXPECT_EQ(quad.triangleCount(), 2);
    for (int v = 0; v < quad.vertexCount(); ++v) {
        const SkinCluster::Weight& w = skin.weights[size_t(v)];
        // Bottom vertices have file y 0, loaded as 0; top ones have y 2, loaded as -2, so -1
        // separates the rows.
        if (quad.positions[size_t(v)].y > -1.0f) {  // bottom row: joint0 alone
            EXPECT_EQ(w.jointA, joint0) << v;
            EXPECT_EQ(w.jointB, -1) << v;
            EXPECT_FLOAT_EQ(w.weightA, 1.0f) << v;
        } else {  // top row: the stronger joint1 first
            EXPECT_EQ(w.jointA, joint1) << v;
            EXPECT_EQ(w.jointB, joint0) << v;
            EXPECT_NEAR(w.weightA, 0.75f, 1e-6f) << v;
        }
    }
    // Key times in frames at 25 per second; the z angle runs on through 180
    // degrees without a flip.
    auto turn = animatedCurve(*object, 5);
    // Frames are seconds times 25: 1 second is frame 25 at 90 degrees, and frame 62.5 is 2.5
    // seconds, halfway between the 180 and 270 keys, so 225.
    const float expected[][2] = {{0, 0}, {25, 90}, {50, 180}, {62.5f, 225}, {75, 270}};
    for (const auto& [time, angle] : expected) EXPECT_NEAR(turn->evaluate(time), angle, 1e-3f) << time;
    auto slide = animatedCurve(*object, 0);
    // At frame 25, one second, the slide is halfway between its keys at 0 and 2, giving 1.
    EXPECT_NEAR(slide->evaluate(25.0f), 1.0f, 1e-5f);

    // --fps changes the time unit; a missing animation is refused.
    ASSERT_EQ(run(runConvert, {dir.file("quad.gltf"), dir.file("quad10.fob"), "--fps", "10"}, &out), 0) << log.all();
    auto slow = loadObject(dir, "quad10.fob");
    auto turn10 = animatedCurve(*slow, 5);
    // At 10 frames per second, 1 second is frame 10, where the turn reaches 90 degrees.
    EXPECT_NEAR(turn10->evaluate(10.0f), 90.0f, 1e-3f);
    // The file has no animation named jump, so the run exits with 1.
    EXPECT_EQ(run(runConvert, {dir.file("quad.gltf"), dir.file("none.fob"), "--animation", "jump"}, &out), 1);
}

TEST(ConvertCommand, ColladaKeepsLightAndCamera) {
    LogCapture log;
    TempDir dir;
    dir.write("set.dae", R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
 <asset><unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>
 <library_cameras><camera id="cam" name="cam"><optics><technique_common><perspective>
  <yfov>60</yfov><aspect_ratio>1.5</aspect_ratio><znear>0.5</znear><zfar>200</zfar>
 </perspective></technique_common></optics></camera></library_cameras>
 <library_lights><light id="spot" name="spot"><technique_common><spot>
  <color>2 1 0.5</color><constant_attenuation>1</constant_attenuation><linear_attenuation>0</linear_attenuation>
  <quadratic_attenuation>0.01</quadratic_attenuation><falloff_angle>40</falloff_angle><falloff_exponent>0</falloff_exponent>
 </spot></technique_common></light></library_lights>
 <library_visual_scenes><visual_scene id="scene">
  <node id="camnode" name="camnode"><translate>0 1 5</translate><instance_camera url="#cam"/></node>
  <node id="lightnode" name="lightnode"><translate>3 4 5</translate><instance_light url="#spot"/></node>
 </visual_scene></library_visual_scenes>
 <scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
)");
    std::string out;
    ASSERT_EQ(run(runConvert, {dir.file("set.dae"), dir.file("set.fob")}, &out), 0) << log.all();
    log.clear();
    auto object = loadObject(dir, "set.fob");
    ASSERT_EQ(object->loadResult(), 1) << log.all();
    EXPECT_FALSE(hasErrorLine(log)) << log.all();

    ASSERT_EQ(object->cameras().size(), 1u);
    const Camera& camera = *object->cameras()[0];
    EXPECT_NEAR(camera.openAngle(), 60.0f, 0.01f);
    // The yfov of 60 comes back as the open angle; near and far planes pass through unchanged.
    EXPECT_FLOAT_EQ(camera.nearPlaneValue(), 0.5f);
    EXPECT_FLOAT_EQ(camera.farPlaneValue(), 200.0f);
    EXPECT_EQ(camera.parentNodeIndex(), nodeNamed(*object, "camnode"));

    ASSERT_EQ(object->lights().size(), 1u);
    const Light& light = *object->lights()[0];
    EXPECT_EQ(light.type(), 3);
    EXPECT_EQ(light.decay(), 2);
    // Intensity 2 and green 0.5 match the colour (2, 1, 0.5) divided by its largest component.
    EXPECT_FLOAT_EQ(light.intensity(), 2.0f);
    EXPECT_FLOAT_EQ(light.colour().g, 0.5f);
    // The falloff angle of 40 comes back halved, as 20.
    EXPECT_NEAR(light.coneHalfAngle(), 20.0f, 1e-3f);
    const int lightNode = light.parentNodeIndex();
    ASSERT_GE(lightNode, 0);
    const Vector3 place = object->nodes()[size_t(lightNode)].local().translation();
    EXPECT_NEAR(place.x, -3.0f, 1e-5f);  // file (3, 4, 5) in engine axes
    EXPECT_NEAR(place.y, -4.0f, 1e-5f);
    EXPECT_NEAR(place.z, 5.0f, 1e-5f);
}

TEST(ConvertCommand, RefusesSourcesWithNothingToWriteAndLeavesNoFile) {
    LogCapture log;
    TempDir dir;
    dir.write("noise.obj", std::string("\x01\x02garbage\xff\n", 12));
    // empty.gltf is valid but its scene has nothing to write; broken.gltf points POSITION at
    // accessor 7, which does not exist, and missing.obj is never written.
    dir.write("empty.gltf", R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[]}],"scene":0})");
    dir.write("broken.gltf", R"({"asset":{"version":"2.0"},"meshes":[{"primitives":[{"attributes":{"POSITION":7}}]}]})");
    for (const char* source : {"noise.obj", "empty.gltf", "broken.gltf", "missing.obj"}) {
        std::string out;
        EXPECT_EQ(run(runConvert, {dir.file(source), dir.file("out.fob")}, &out), 1) << source;
        // std::remove returns nonzero when there is no file, so both checks pass only if neither
        // the output nor its .part file was left behind.
        EXPECT_NE(std::remove(dir.file("out.fob").c_str()), 0) << source << " left an object";
        EXPECT_NE(std::remove(dir.file("out.fob.part").c_str()), 0) << source << " left a partial object";
    }
    // Exit code 2 for usage errors: a missing output path, or an --up value of x.
    EXPECT_EQ(run(runConvert, {dir.file("noise.obj")}), 2);
    EXPECT_EQ(run(runConvert, {dir.file("a.obj"), dir.file("b.fob"), "--up", "x"}), 2);
}

// Any rotation comes back from the engine's node composition, also when the
// angles are chosen near a previous key.
TEST(ConvertCommand, EulerAnglesComposeToTheSourceRotation) {
    // A fixed seed makes the 200 random rotations the same on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int i = 0; i < 200; ++i) {
        // Four uniform components, normalised, give a random unit quaternion; case 0 is replaced
        // by a quarter turn about y.
        aiQuaternion q(unit(random), unit(random), unit(random), unit(random));
        q.Normalize();
        if (i == 0) q = aiQuaternion(aiVector3D(0, 1, 0), float(M_PI / 2));  // gimbal lock
        const aiMatrix3x3 r = q.GetMatrix();
        // Angles up to 400 degrees either way; each rotation is tried once without and once with
        // them as the near hint to eulerDegrees.
        const Vector3 previous(unit(random) * 400, unit(random) * 400, unit(random) * 400);
        for (const Vector3* near : {static_cast<const Vector3*>(nullptr), &previous}) {
            const Vector3 angles = ModelConverter::eulerDegrees(r, near);
            // Zero translation and unit scale, so the node's local matrix is only the rotation
            // built from the angles.
            const TransformNode node("n", 0, -1, {0, 0, 0}, {1, 1, 1}, angles);
            const aiVector3D p(0.3f, -0.7f, 0.5f);
            const aiVector3D expected = r * p;
            // The engine works in file space with x and y negated.
            const Vector3 got = node.local().transformPoint({-p.x, -p.y, p.z});
            const float tolerance = i == 0 ? 1e-3f : 1e-4f;  // float angles are coarse at the lock
            // The result, negated back in x and y, must equal r * p.
            EXPECT_NEAR(got.x, -expected.x, tolerance) << i;
            EXPECT_NEAR(got.y, -expected.y, tolerance) << i;
            EXPECT_NEAR(got.z, expected.z, tolerance) << i;
        }
    }
}

}  // namespace
