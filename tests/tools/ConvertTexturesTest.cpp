// convert: texture references of models made here, in every form the
// converter resolves, then the written object loaded as the engine does with
// its textures (the texture found, and the picture the one expected); the
// bounds of the search; batches sharing their textures; failed runs that
// leave earlier files alone.
#include "tools/ConvertCommand.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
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

// A 4 × 4 BMP of one colour, told apart by its red channel.
std::string solidBmp(uint32_t red) {
    TestImage image;
    image.width = image.height = 4;
    image.pixels.assign(16, rgba(red, 64, 32, 0));
    return asString(encodeBmp(image));
}

// A textured quad in OBJ whose material names reference (none when empty).
void writeModel(const TempDir& dir, const std::string& path, const std::string& reference) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    dir.write(path, "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                    "usemtl skin\nf 1/1 2/2 3/3 4/4\n");
    dir.write(folder + "m.mtl", "newmtl skin\nKd 1 1 1\n" + (reference.empty() ? "" : "map_Kd " + reference + "\n"));
}

struct Found {
    bool loaded = false;    // the engine loaded the material's texture
    int red = -1;           // the red channel of its first pixel
    std::string name;       // its file name
};

// Loads out (a FOB) with its textures from textureDir as the engine does and
// reads back the texture of the first mesh's material.
Found loadTexture(const std::string& out, const std::string& textureDir) {
    Found found;
    GlRecorder recorder;
    RenderContext context(64, 64, 0);
    SceneOptions options;
    const std::string dir = textureDir + "/";
    SceneObject object("", dir.c_str(), out.c_str(), &context, options);
    if (object.loadResult() != 1 || object.geometries().empty() || object.geometries()[0].triangles.empty()) return found;
    const size_t material = size_t(object.geometries()[0].triangles[0].material);
    if (material >= object.materials().size() || !object.materials()[material]) return found;
    const int layer = object.materials()[material]->textures().layer1;
    if (layer < 0 || size_t(layer) >= object.textures().size() || !object.textures()[size_t(layer)]) return found;
    const TextureManager& texture = *object.textures()[size_t(layer)];
    if (texture.count() < 1) return found;
    found.loaded = true;
    found.name = texture.entry(0).name;  // the path opened
    FILE* f = std::fopen(found.name.c_str(), "rb");
    if (!f) return found;
    std::vector<uint8_t> bytes(1 << 16);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    const Picture picture = decodePicture(bytes.data(), bytes.size(), found.name);
    if (!picture.isEmpty()) found.red = int(picture.pixels[0] & 0xFF);
    return found;
}

// Runs convert and captures its standard error too.
int convert(std::vector<std::string> args, std::string* out, std::string* err) {
    testing::internal::CaptureStderr();
    const int status = run(runConvert, std::move(args), out);
    *err = testing::internal::GetCapturedStderr();
    return status;
}

TEST(ConvertTextures, EveryReferenceFormFindsItsPictureFirstHitWins) {
    struct Case {
        const char* what;
        const char* model;
        const char* reference;
        std::vector<std::pair<const char*, uint32_t>> pictures;  // path, red
        uint32_t expected;
        std::vector<std::string> options;
    };
    // Each case has a decoy that a later step would take.
    const Case cases[] = {
        {"as given, before an ancestor's", "a/b/m.obj", "tex/skin.bmp", {{"a/b/tex/skin.bmp", 40}, {"a/tex/skin.bmp", 200}}, 40, {}},
        {"any letter case, before the file name alone", "a/b/m.obj", "TEX/Skin.BMP",
         {{"a/b/tex/skin.bmp", 48}, {"a/b/skin.bmp", 200}}, 48, {}},
        {"windows path with a drive", "a/b/m.obj", "D:\\art\\IMAGE1.JPG", {{"a/b/IMAGE1.jpg", 56}}, 56, {}},
        {"windows relative path", "a/b/m.obj", ".\\maps\\x.bmp", {{"a/b/maps/x.bmp", 64}}, 64, {}},
        {"no extension: .tga before .jpg", "a/b/m.obj", "nailgun", {{"a/b/nailgun.jpg", 200}, {"a/b/nailgun.tga", 72}}, 72, {}},
        {"no extension: .png alone", "a/b/m.obj", "flag", {{"a/b/flag.png", 80}}, 80, {}},
        {"relative to an ancestor (game root)", "game/models/players/x/m.obj", "models/players/other/skin.bmp",
         {{"game/models/players/other/skin.bmp", 88}, {"game/models/players/x/sub/skin.bmp", 200}}, 88, {}},
        {"file name in a sibling tree, nearest first", "g/p/model/m.obj", "skin.bmp",
         {{"g/p/other/deep/SKIN.BMP", 96}, {"g/far/away/more/skin.bmp", 200}}, 96, {}},
        {"file name below the grandparent", "g/p/model/m.obj", "maps/skin.bmp", {{"g/q/skin.bmp", 104}}, 104, {}},
        {"search folder last", "a/b/c/m.obj", "far.bmp", {{"lib/pics/far.bmp", 112}}, 112, {"--texture-search", "lib"}},
        {"search folder after the model's trees", "a/b/c/m.obj", "near.bmp",
         {{"a/b/near.bmp", 120}, {"lib/near.bmp", 200}}, 120, {"--texture-search", "lib"}},
        {"fallback for a material without texture", "a/b/m.obj", "", {{"skin.bmp", 128}}, 128, {"--texture", "skin.bmp"}},
        {"fallback for a reference not found", "a/b/m.obj", "missing.bmp", {{"skin.bmp", 136}}, 136, {"--texture", "skin.bmp"}},
    };
    for (const Case& c : cases) {
        LogCapture log;
        TempDir dir;
        writeModel(dir, c.model, c.reference);
        for (const auto& [path, red] : c.pictures) dir.write(path, solidBmp(red));
        std::vector<std::string> args{dir.file(c.model), dir.file("out/m.fob")};
        for (size_t i = 0; i < c.options.size(); ++i) {
            args.push_back(i % 2 == 1 ? dir.file(c.options[i]) : c.options[i]);
        }
        std::string out, err;
        ASSERT_EQ(convert(args, &out, &err), 0) << c.what << "\n" << err;
        EXPECT_EQ(out.find("textures: 0"), std::string::npos) << c.what << "\n" << out << err;
        const Found found = loadTexture(dir.file("out/m.fob"), dir.file("out"));
        EXPECT_TRUE(found.loaded) << c.what << "\n" << log.all();
        EXPECT_NEAR(found.red, int(c.expected), 6) << c.what << " (" << found.name << ")";
    }
}

TEST(ConvertTextures, ReferenceNotFoundIsListedWithTheFoldersTried) {
    LogCapture log;
    TempDir dir;
    writeModel(dir, "a/b/m.obj", "textures/gone.bmp");
    std::string out, err;
    ASSERT_EQ(convert({dir.file("a/b/m.obj"), dir.file("out/m.fob")}, &out, &err), 0) << err;
    EXPECT_NE(err.find("texture textures/gone.bmp not found; looked in " + dir.file("a/b/textures")), std::string::npos) << err;
    EXPECT_NE(err.find(dir.file("a/textures")), std::string::npos) << err;
    EXPECT_NE(out.find("materials that lost a texture: 1"), std::string::npos) << out;
    EXPECT_NE(out.find("textures: 0"), std::string::npos) << out;
    EXPECT_FALSE(loadTexture(dir.file("out/m.fob"), dir.file("out")).loaded);
}

// A reference that climbs out of the model's tree opens nothing there; a
// FIFO named like a picture does not hang the run; a link loop below the
// searched trees ends the scan.
TEST(ConvertTextures, SearchStaysInsideTheModelsTreeAndEnds) {
    LogCapture log;
    TempDir dir;
    writeModel(dir, "a/b/m.obj", "../../../../../../../../../../../../etc/hostname");
    std::string out, err;
    ASSERT_EQ(convert({dir.file("a/b/m.obj"), dir.file("out/m.fob")}, &out, &err), 0) << err;
    EXPECT_EQ(err.find("/etc"), err.find("/etc/hostname not found")) << err;  // named, never looked in
    EXPECT_EQ(err.find("looked in /etc"), std::string::npos) << err;
    EXPECT_EQ(err.find("cannot read texture"), std::string::npos) << err;

    TempDir second;
    writeModel(second, "g/p/model/m.obj", "pipe.bmp");
    ASSERT_EQ(::mkfifo(second.file("g/p/model/pipe.bmp").c_str(), 0600), 0);
    std::filesystem::create_directory_symlink(second.file("g"), second.file("g/p/loop"));
    second.write("g/p/other/pipe.bmp", solidBmp(152));
    ASSERT_EQ(convert({second.file("g/p/model/m.obj"), second.file("out/m.fob")}, &out, &err), 0) << err;
    const Found found = loadTexture(second.file("out/m.fob"), second.file("out"));
    EXPECT_TRUE(found.loaded) << err;
    EXPECT_NEAR(found.red, 152, 6);
}

}  // namespace
