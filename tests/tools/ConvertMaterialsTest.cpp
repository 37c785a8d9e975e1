// convert: a glTF made here with the metallic-roughness material features
// (base colour factor and texture, emissive, the three alpha modes, two
// sides, metallic and roughness, vertex colours), loaded back as the engine
// does with its textures.
#include "tools/ConvertCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gl/GlRecorder.h"
#include "render/RenderContext.h"
#include "scene/SceneObject.h"
#include "support/CommandRunner.h"
#include "support/LogCapture.h"
#include "support/PictureFixtures.h"
#include "support/TempDir.h"
#include "tools/TextureFiles.h"

namespace {

const CommandRunner run;

template <class T>
void append(std::string& bytes, std::initializer_list<T> values) {
    for (T v : values) bytes.append(reinterpret_cast<const char*>(&v), sizeof(T));
}

// One triangle per mesh; every mesh shares positions and UVs, "painted" also
// has vertex colours. Materials by mesh: tinted (base colour factor times a
// white picture, emissive, two-sided, rough dielectric, a packed occlusion-
// roughness-metallic map as occlusion and metallic-roughness), glass (blend, the
// factor's alpha on an opaque picture), haze (blend without a picture),
// leaf (mask over a picture whose left half is clear), metal (smooth metal,
// opaque with a base alpha that must not count), painted (plain).
void writeGltf(const TempDir& dir) {
    std::string bin;
    append<float>(bin, {0, 0, 0, 1, 0, 0, 0, 1, 0});                // 0: positions
    append<float>(bin, {0, 0, 1, 0, 0, 1});                         // 36: UVs
    append<float>(bin, {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0.5f});    // 60: colours
    dir.write("model/data.bin", bin);
    TestImage white;
    white.width = white.height = 4;
    white.pixels.assign(16, rgba(255, 255, 255, 0));
    dir.write("model/white.bmp", asString(encodeBmp(white)));
    TestImage cut = white;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) cut.pixels[size_t(y * 4 + x)] = x < 2 ? rgba(0, 255, 0, 0) : rgba(200, 100, 50, 255);
    }
    TgaOptions tga;
    tga.depth = 32;
    dir.write("model/cut.tga", asString(encodeTga(cut, tga)));
    TestImage packed = white;  // occlusion, roughness, metallic
    packed.pixels.assign(16, rgba(96, 255, 0, 0));
    dir.write("model/orm.bmp", asString(encodeBmp(packed)));

    const char* materials =
        R"({"name":"tinted","doubleSided":true,"emissiveFactor":[1,0.5,0],"occlusionTexture":{"index":2},)"
        R"("pbrMetallicRoughness":{"baseColorFactor":[0.5,1,1,1],"baseColorTexture":{"index":0},"metallicFactor":0,)"
        R"("roughnessFactor":0.5,"metallicRoughnessTexture":{"index":2}}},)"
        R"({"name":"glass","alphaMode":"BLEND","pbrMetallicRoughness":{"baseColorFactor":[1,1,1,0.5],"baseColorTexture":{"index":0}}},)"
        R"({"name":"haze","alphaMode":"BLEND","pbrMetallicRoughness":{"baseColorFactor":[1,1,1,0.25]}},)"
        R"({"name":"leaf","alphaMode":"MASK","alphaCutoff":0.5,"pbrMetallicRoughness":{"baseColorTexture":{"index":1}}},)"
        R"({"name":"metal","pbrMetallicRoughness":{"baseColorFactor":[1,0.5,0.25,0.5],"metallicFactor":1,"roughnessFactor":0.2}},)"
        R"({"name":"painted","pbrMetallicRoughness":{"metallicFactor":0,"roughnessFactor":1}})";
    std::string meshes, nodes;
    const char* names[] = {"tinted", "glass", "haze", "leaf", "metal", "painted"};
    for (int m = 0; m < 6; ++m) {
        const std::string colours = m == 5 ? R"(,"COLOR_0":2)" : "";
        meshes += std::string(m ? "," : "") + R"({"name":")" + names[m] +
                  R"(","primitives":[{"attributes":{"POSITION":0,"TEXCOORD_0":1)" + colours +
                  R"(},"material":)" + std::to_string(m) + "}]}";
        nodes += std::string(m ? "," : "") + R"({"name":"n)" + std::to_string(m) + R"(","mesh":)" + std::to_string(m) +
                 R"(,"translation":[)" + std::to_string(2 * m) + ",0,0]}";
    }
    dir.write("model/scene.gltf",
              R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,1,2,3,4,5]}],"nodes":[)" + nodes +
                  R"(],"meshes":[)" + meshes + R"(],"materials":[)" + materials +
                  R"(],"textures":[{"source":0},{"source":1},{"source":2}],)"
                  R"("images":[{"uri":"white.bmp"},{"uri":"cut.tga"},{"uri":"orm.bmp"}],)"
                  R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},)"
                  R"({"bufferView":1,"componentType":5126,"count":3,"type":"VEC2"},)"
                  R"({"bufferView":2,"componentType":5126,"count":3,"type":"VEC4"}],)"
                  R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":24},)"
                  R"({"buffer":0,"byteOffset":60,"byteLength":48}],"buffers":[{"byteLength":108,"uri":"data.bin"}]})");
}

const Geometry* geometryNamed(const SceneObject& object, const char* name) {
    for (const Geometry& g : object.geometries()) {
        if (g.name == name) return &g;
    }
    ADD_FAILURE() << "no geometry " << name;
    return nullptr;
}

TEST(ConvertMaterials, GltfMetallicRoughnessFeaturesBecomeEngineMaterials) {
    LogCapture log;
    TempDir dir;
    writeGltf(dir);
    std::string out;
    ASSERT_EQ(run(runConvert, {dir.file("model/scene.gltf"), dir.file("out/scene.fob")}, &out), 0) << log.all();
    EXPECT_NE(out.find("not kept: 1 emissive colours (FOB materials have no self-illumination)"), std::string::npos) << out;
    EXPECT_NE(out.find("back faces (two-sided materials): 1"), std::string::npos) << out;
    EXPECT_NE(out.find("not kept: 1 unknown-kind (glTF: metallic-roughness) textures"), std::string::npos) << out;
    EXPECT_EQ(out.find("metalness"), std::string::npos) << out;

    log.clear();
    GlRecorder recorder;
    RenderContext context(64, 64, 0);
    SceneOptions options;
    const std::string textures = dir.file("out/");
    SceneObject object("", textures.c_str(), dir.file("out/scene.fob").c_str(), &context, options);
    ASSERT_EQ(object.loadResult(), 1) << log.all();
    auto materialOf = [&](const char* name) -> const Material& {
        const Geometry* g = geometryNamed(object, name);
        static const Material none("none", 0, {1, 1, 1, 1}, {0, 0, 0, 1}, nullptr, 0, 1, 0, {});
        if (!g || g->triangles.empty()) return none;
        return *object.materials()[size_t(g->triangles[0].material)];
    };
    auto textureOf = [&](const Material& m) -> const TextureManager* {
        const int t = m.textures().layer1;
        return t >= 0 && size_t(t) < object.textures().size() ? object.textures()[size_t(t)].get() : nullptr;
    };

    // Base colour factor times the picture; a rough dielectric's dim, broad
    // highlight; two sides as a reversed copy with the opposite normal.
    const Material& tinted = materialOf("tinted");
    const TextureManager* tintedTexture = textureOf(tinted);
    ASSERT_TRUE(tintedTexture && tintedTexture->count() == 1) << log.all();
    EXPECT_NE(out.find("textures: 4"), std::string::npos) << out;  // white twice (tinted, glass), cut, occlusion
    {
        const std::string bytes = dir.read("out/" + std::string(std::strrchr(tintedTexture->entry(0).name, '/') + 1));
        const Picture picture = decodePicture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "tinted");
        ASSERT_FALSE(picture.isEmpty());
        EXPECT_NEAR(int(picture.pixels[0] & 0xFF), 128, 3);            // red × 0.5
        EXPECT_NEAR(int(picture.pixels[0] >> 8 & 0xFF), 255, 3);       // green × 1
    }
    // The occlusion map modulates as layer 2, the grey of its red channel.
    {
        const int t = tinted.textures().layer2;
        ASSERT_GE(t, 0);
        const TextureManager& occlusion = *object.textures()[size_t(t)];
        ASSERT_EQ(occlusion.count(), 1);
        const std::string bytes = dir.read("out/" + std::string(std::strrchr(occlusion.entry(0).name, '/') + 1));
        const Picture picture = decodePicture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "occlusion");
        ASSERT_FALSE(picture.isEmpty());
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(int(picture.pixels[0] >> (8 * c) & 0xFF), 96, 3) << c;
    }
    EXPECT_EQ(tinted.shading(), 1);
    EXPECT_NEAR(tinted.specular().r, 0.16f, 1e-3f);  // 0.04 × (30 + 2) / 8
    EXPECT_NEAR(tinted.specularPower(), 30.0f / 0.64f, 1e-2f);
    const Geometry* twoSided = geometryNamed(object, "tinted");
    ASSERT_TRUE(twoSided);
    ASSERT_EQ(twoSided->triangleCount(), 2);
    EXPECT_NEAR(twoSided->triangles[0].normal.z, -twoSided->triangles[1].normal.z, 1e-6f);
    EXPECT_NE(twoSided->triangles[0].normal.z, 0.0f);

    // Blend: the factor's alpha in the picture (drawn translucent), or the
    // material's transparency without one.
    const Material& glass = materialOf("glass");
    ASSERT_TRUE(textureOf(glass));
    EXPECT_EQ(glass.textures().alphaSource, Material::kTextureAlpha);
    EXPECT_FLOAT_EQ(glass.transparency(), 0.0f);
    EXPECT_NE(textureOf(glass), tintedTexture);
    EXPECT_FLOAT_EQ(materialOf("haze").transparency(), 0.75f);

    // Mask: the clear half becomes the colour key, the rest opaque, no alpha.
    const Material& leaf = materialOf("leaf");
    const TextureManager* leafTexture = textureOf(leaf);
    ASSERT_TRUE(leafTexture && leafTexture->count() == 1);
    EXPECT_EQ(leaf.textures().alphaSource, Material::kColourKeyed);
    EXPECT_EQ(leafTexture->hasAlpha(), 0);
    EXPECT_EQ(leafTexture->hasColourKey(), 1);
    EXPECT_FLOAT_EQ(leaf.transparency(), 0.0f);

    // A smooth metal: half its colour as diffuse, a saturated tight highlight;
    // opaque whatever its base alpha.
    const Material& metal = materialOf("metal");
    EXPECT_NEAR(metal.colour().r, 0.5f, 1e-5f);
    EXPECT_NEAR(metal.colour().g, 0.25f, 1e-5f);
    EXPECT_NEAR(metal.colour().b, 0.125f, 1e-5f);
    EXPECT_FLOAT_EQ(metal.specular().g, 1.0f);
    EXPECT_NEAR(metal.specularPower(), 200.0f, 1e-3f);
    EXPECT_FLOAT_EQ(metal.transparency(), 0.0f);

    // Vertex colours come through.
    const Geometry* painted = geometryNamed(object, "painted");
    ASSERT_TRUE(painted);
    EXPECT_TRUE(painted->hasVertexColours);
    EXPECT_TRUE(painted->hasVertexTransparency);
    ASSERT_EQ(painted->colours.size(), 3u);
    EXPECT_FLOAT_EQ(painted->colours[0].r, 1.0f);
    EXPECT_FLOAT_EQ(painted->colours[2].a, 0.5f);
}

}  // namespace
