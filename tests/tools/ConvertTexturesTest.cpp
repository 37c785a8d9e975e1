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
#include <set>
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

// A one-triangle MD2 with one frame and no skin (the format's way of naming
// no texture).
void writeMd2(const TempDir& dir, const std::string& path) {
    std::string b = "IDP2";
    auto i32 = [&](std::initializer_list<int32_t> values) {
        for (int32_t v : values) b.append(reinterpret_cast<const char*>(&v), 4);
    };
    auto i16 = [&](std::initializer_list<int16_t> values) {
        for (int16_t v : values) b.append(reinterpret_cast<const char*>(&v), 2);
    };
    const int32_t frameSize = 40 + 4 * 3, st = 68, tris = st + 12, frames = tris + 12, commands = frames + frameSize;
    // version, skin size, frame size, skins, vertices, UVs, triangles, GL
    // commands, frames, then the offsets of skins, UVs, triangles, frames,
    // commands and the end.
    i32({8, 64, 64, frameSize, 0, 3, 3, 1, 1, 1, 68, st, tris, frames, commands, commands + 4});
    i16({0, 0, 63, 0, 0, 63});  // UVs
    i16({0, 1, 2, 0, 1, 2});    // the triangle's vertices and UVs
    const float scale[6] = {0.1f, 0.1f, 0.1f, 0, 0, 0};
    b.append(reinterpret_cast<const char*>(scale), sizeof scale);
    b.append("frame1\0\0\0\0\0\0\0\0\0\0", 16);
    const char vertices[12] = {0, 0, 0, 0, 10, 0, 0, 0, 0, 10, 0, 0};
    b.append(vertices, sizeof vertices);
    i32({0});  // the end of the GL commands
    dir.write(path, b);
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
        {"fallback for an MD2 without a skin", "a/b/m.md2", "", {{"skin.bmp", 144}}, 144, {"--texture", "skin.bmp"}},
        {"fallback for a reference not found", "a/b/m.obj", "missing.bmp", {{"skin.bmp", 136}}, 136, {"--texture", "skin.bmp"}},
    };
    for (const Case& c : cases) {
        LogCapture log;
        TempDir dir;
        if (std::string(c.model).find(".md2") != std::string::npos) {
            writeMd2(dir, c.model);
        } else {
            writeModel(dir, c.model, c.reference);
        }
        for (const auto& [path, red] : c.pictures) dir.write(path, solidBmp(red));
        std::vector<std::string> args{dir.file(c.model), dir.file("out/m.fob")};
        for (size_t i = 0; i < c.options.size(); ++i) {
            args.push_back(i % 2 == 1 ? dir.file(c.options[i]) : c.options[i]);
        }
        std::string out, err;
        ASSERT_EQ(convert(args, &out, &err), 0) << c.what << "\n" << err;
        if (!*c.reference) {
            EXPECT_EQ(err.find("not found"), std::string::npos) << c.what << "\n" << err;
        }
        EXPECT_NE(out.find("textures: 1\n"), std::string::npos) << c.what << "\n" << out << err;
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

    // The tree scan stops 12 folders deep and says so.
    TempDir third;
    writeModel(third, "g/p/model/m.obj", "deep.bmp");
    std::string deep = "g/d";
    for (int level = 2; level <= 12; ++level) deep += "/" + std::to_string(level);
    third.write(deep + "/deep.bmp", solidBmp(160));
    ASSERT_EQ(convert({third.file("g/p/model/m.obj"), third.file("out/m.fob")}, &out, &err), 0) << err;
    EXPECT_NE(out.find("textures: 1"), std::string::npos) << out << err;
    third.write(deep + "/13/deeper.bmp", solidBmp(160));
    writeModel(third, "g/p/model/m.obj", "deeper.bmp");
    ASSERT_EQ(convert({third.file("g/p/model/m.obj"), third.file("out/m.fob")}, &out, &err), 0) << err;
    EXPECT_NE(out.find("textures: 0"), std::string::npos) << out << err;
    EXPECT_NE(err.find("the texture search below " + third.file("g") + " stops at 20000 folders, 12 deep"),
              std::string::npos) << err;
}

// A batch: every model below the folder, textures shared in OUT/textures
// (one file for one source, a second name for another picture of the same
// name), one line per model, a broken model reported and the rest written.
TEST(ConvertTextures, BatchConvertsEveryModelAndSharesTextures) {
    LogCapture log;
    TempDir dir;
    writeModel(dir, "in/a/one.obj", "../pics/shared.bmp");
    writeModel(dir, "in/b/two.obj", "../pics/shared.bmp");
    writeModel(dir, "in/e/three.obj", "shared.bmp");
    dir.write("in/pics/shared.bmp", solidBmp(160));
    dir.write("in/e/shared.bmp", solidBmp(40));
    dir.write("in/c/broken.obj", std::string("\x01\x02garbage\xff\n", 12));
    dir.write("in/c/notes.txt", "not a model");
    std::string out, err;
    EXPECT_EQ(convert({dir.file("in"), "--out-dir", dir.file("out")}, &out, &err), 1) << out << err;
    EXPECT_NE(out.find("converted a/one.obj -> " + dir.file("out/a/one.fob")), std::string::npos) << out;
    EXPECT_NE(out.find("failed c/broken.obj: cannot read"), std::string::npos) << out;
    EXPECT_NE(out.find("4 models: 3 converted, 1 failed; 2 textures in " + dir.file("out/textures")), std::string::npos) << out;
    EXPECT_EQ(out.find("notes"), std::string::npos) << out;
    const std::pair<const char*, int> expected[] = {{"out/a/one.fob", 160}, {"out/b/two.fob", 160}, {"out/e/three.fob", 40}};
    std::set<std::string> names;
    for (const auto& [fob, red] : expected) {
        const Found found = loadTexture(dir.file(fob), dir.file("out/textures"));
        EXPECT_TRUE(found.loaded) << fob;
        EXPECT_NEAR(found.red, red, 6) << fob;
        names.insert(found.name);
    }
    EXPECT_EQ(names.size(), 2u);

    // Without the broken model every model is written: status 0.
    std::remove(dir.file("in/c/broken.obj").c_str());
    EXPECT_EQ(convert({dir.file("in"), "--out-dir", dir.file("out2")}, &out, &err), 0) << out << err;
    EXPECT_NE(out.find("3 models: 3 converted, 0 failed; 2 textures"), std::string::npos) << out;
}

// Nothing a failed run touches is lost: an object that cannot be written
// leaves the texture already there as it was and no temporary behind.
TEST(ConvertTextures, ObjectThatCannotBeWrittenLeavesEarlierFilesAlone) {
    LogCapture log;
    TempDir dir;
    writeModel(dir, "in/m.obj", "pic.bmp");
    dir.write("in/pic.bmp", solidBmp(90));
    dir.write("out/pic.jpg", "earlier picture");
    dir.write("out/m.fob/inside", "a folder where the object goes");
    std::string out, err;
    EXPECT_EQ(convert({dir.file("in/m.obj"), dir.file("out/m.fob")}, &out, &err), 1);
    EXPECT_NE(err.find("cannot write " + dir.file("out/m.fob") + ": Is a directory"), std::string::npos) << err;
    EXPECT_EQ(dir.read("out/pic.jpg"), "earlier picture");
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("out"))) {
        EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
    }
}

// A texture that cannot be written: the object is written without it, the
// summary says which, and the status is 1.
TEST(ConvertTextures, TextureThatCannotBeWrittenMakesStatusOne) {
    LogCapture log;
    TempDir dir;
    writeModel(dir, "in/m.obj", "pic.bmp");
    dir.write("in/pic.bmp", solidBmp(90));
    dir.write("out/pic.jpg.part/inside", "a folder where the temporary goes");
    std::string out, err;
    EXPECT_EQ(convert({dir.file("in/m.obj"), dir.file("out/m.fob")}, &out, &err), 1);
    EXPECT_NE(out.find("lacks texture: " + dir.file("out/pic.jpg") + " (could not be written)"), std::string::npos) << out;
    EXPECT_NE(out.find("materials that lost a texture: 1"), std::string::npos) << out;
    EXPECT_NE(err.find(dir.file("out/m.fob") + " is written without its texture " + dir.file("out/pic.jpg")),
              std::string::npos) << err;
    EXPECT_FALSE(loadTexture(dir.file("out/m.fob"), dir.file("out")).loaded);
}

// The reason, in a sentence: a folder without a model, a folder of models
// without --out-dir, a missing file, a file the user may not read.
TEST(ConvertTextures, InputThatIsNoModelFileSaysWhy) {
    LogCapture log;
    TempDir dir;
    dir.write("empty/readme.txt", "no model here");
    writeModel(dir, "models/m.obj", "");
    std::string out, err;
    EXPECT_EQ(convert({dir.file("empty"), dir.file("out.fob")}, &out, &err), 1);
    EXPECT_NE(err.find(dir.file("empty") + " is a folder with no model file in it"), std::string::npos) << err;
    EXPECT_EQ(convert({dir.file("empty"), "--out-dir", dir.file("out")}, &out, &err), 1);
    EXPECT_NE(err.find("no model file below " + dir.file("empty")), std::string::npos) << err;
    EXPECT_EQ(convert({dir.file("models"), dir.file("out.fob")}, &out, &err), 1);
    EXPECT_NE(err.find("is a folder (with 1 model files); convert " + dir.file("models") + " --out-dir OUT"),
              std::string::npos) << err;
    EXPECT_EQ(convert({dir.file("missing.obj"), dir.file("out.fob")}, &out, &err), 1);
    EXPECT_NE(err.find("cannot read " + dir.file("missing.obj") + ": No such file or directory"), std::string::npos) << err;
    // Root reads whatever the permissions say, so a root run reads as nobody.
    ASSERT_EQ(::chmod(dir.file("models/m.obj").c_str(), 0), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::seteuid(65534), 0);
    }
    const int status = convert({dir.file("models/m.obj"), dir.file("out.fob")}, &out, &err);
    if (root) {
        ASSERT_EQ(::seteuid(0), 0);
    }
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("cannot read " + dir.file("models/m.obj") + ": Permission denied"), std::string::npos) << err;
}

}  // namespace
