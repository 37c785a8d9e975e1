// The World on Mesa: a show built from FOB-writer objects and written
// scripts, played headless with a fixed frame time. Each object is a camera
// whose background colour fills the frame, so a pixel tells which camera is
// used and how far the fade has darkened it.
#include "world/World.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "motion/Camera.h"
#include "platform/AudioCapture.h"
#include "overlay/Overlay.h"
#include "platform/InputDevice.h"
#include "platform/VirtualInput.h"
#include "tools/FobWriter.h"
#include "scene/SceneObject.h"
#include "support/FontFixtures.h"
#include "support/GlTestContext.h"
#include "support/WavFixtures.h"
#include "support/LogCapture.h"
#include "support/PictureFixtures.h"
#include "support/TempDir.h"
#include "world/WorldScripts.h"
#include "gl/GlApi.h"
#include "render/TextureManager.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// An object holding one camera (on its only node) with this background colour.
std::string cameraObject(float r, float g, float b) {
    FobFile f;
    FobNode n;
    n.name = "holder";
    f.nodes.push_back(n);
    FobCamera c;
    c.name = "cam";
    c.background = {r, g, b};
    f.cameras.push_back(c);
    return asString(FobWriter::write(f));
}

std::string emptyObject() {
    FobFile f;
    FobNode n;
    n.name = "holder";
    f.nodes.push_back(n);
    return asString(FobWriter::write(f));
}

class WorldTest : public ::testing::Test {
protected:
    ~WorldTest() override { VirtualInput::instance().releaseAllKeys(); }

    void SetUp() override {
        ASSERT_TRUE(ctx.isValid()) << "no OpenGL context on Mesa";
        dir.write("objects/red.fob", cameraObject(0.8f, 0.0f, 0.0f));
        dir.write("objects/blue.fob", cameraObject(0.0f, 0.0f, 0.8f));
        dir.write("objects/plain.fob", emptyObject());
        options.letterbox = false;
        options.frame.fog = false;
    }

    std::unique_ptr<World> makeWorld(InputDevice* input = nullptr) {
        return std::make_unique<World>(nullptr, input, kWidth, kHeight, 8, options);
    }
    // Runs a scene script written from text.
    void runScene(World& world, const std::string& text) {
        dir.write("scene.ini", text);
        WorldScripts::runSceneScript(world, dir.file("scene.ini").c_str());
    }
    // Runs an effects script written from text; whether it compiled.
    bool runEffects(World& world, const std::string& text) {
        dir.write("specialfx.ini", text);
        return WorldScripts::runEffectsScript(world, dir.file("specialfx.ini").c_str());
    }
    std::string objectPath() const { return "SetObjectPath(\"" + dir.path() + "/objects/\")\n"; }
    int red() const { return static_cast<int>((ctx.readPixel(kWidth / 2, kHeight / 2) >> 16) & 0xFF); }
    int blue() const { return static_cast<int>(ctx.readPixel(kWidth / 2, kHeight / 2) & 0xFF); }

    GlTestContext ctx{kWidth, kHeight};
    LogCapture log;
    TempDir dir;
    WorldOptions options;
};

}  // namespace

TEST_F(WorldTest, SwitchesScenesOnTimeAndFadesAsComputed) {
    auto world = makeWorld();
    // red in scene 0, blue (first) and red again in scene 1; scene 1 at 1 s, fading over 0.5 s each way.
    runScene(*world, objectPath() +
                         "AddObject(0, \"red.fob\", 0.0)\n"
                         "AddObject(1, \"blue.fob\", 0.0)\n"
                         "AddObject(1, \"red.fob\", 0.0)\n"
                         "AddSceneSwitch(1, 1.0, 0.5, 0.5)\n");
    // An object named in two scenes is loaded once; the progress counter counts every call.
    EXPECT_EQ(world->objectCount(), 2);
    EXPECT_EQ(log.count("red.fob"), 1) << log.all();
    EXPECT_EQ(world->loadCount(), 3);
    EXPECT_NEAR(world->progressFraction(), 2.0f / 3.0f, 1e-6f);
    ASSERT_EQ(world->sceneEntries(1).size(), 2u);
    EXPECT_EQ(world->sceneEntries(1)[1].object, world->object(0));

    FrameProfile profile;  // notes the scene each frame draws, for the frame log
    world->setFrameProfile(&profile, 0.0f);
    world->start();
    // Frames of 100 ms; frame k covers the timeline from 100 (k - 1) to 100 k.
    struct Expect {
        int scene;
        int red;
        int blue;
    };
    const Expect expected[] = {
        {0, 204, 0}, {0, 204, 0}, {0, 204, 0}, {0, 204, 0}, {0, 204, 0}, {0, 204, 0},  // 0 .. 500 ms
        {0, 163, 0}, {0, 122, 0}, {0, 82, 0}, {0, 41, 0},                              // darkening
        {1, 0, 0},                                                                      // black at 1 s
        {1, 0, 41}, {1, 0, 82}, {1, 0, 122}, {1, 0, 163}, {1, 0, 204}, {1, 0, 204},     // clearing
    };
    for (int k = 0; k < static_cast<int>(std::size(expected)); ++k) {
        world->frame(k == 0 ? 0.0f : 100.0f);
        const Expect& e = expected[k];
        EXPECT_EQ(world->currentScene(), e.scene) << "frame " << k;
        EXPECT_EQ(profile.current().scene, e.scene) << "frame " << k;
        EXPECT_NEAR(red(), e.red, 3) << "frame " << k;
        EXPECT_NEAR(blue(), e.blue, 3) << "frame " << k;
    }
    // Scene 1 plays from the switch: its scene time counts from the frame that crossed it.
    EXPECT_FLOAT_EQ(world->sceneTimeMs(), 700.0f);
    // The camera of the scene's first object.
    EXPECT_EQ(world->activeCamera(), world->object(1)->cameraAt(0));
    EXPECT_TRUE(world->sceneCamerasEnabled());
}

TEST_F(WorldTest, StartingLaterPutsTheShowWhereItWouldBe) {
    auto world = makeWorld();
    runScene(*world, objectPath() +
                         "AddObject(0, \"red.fob\", 0.0)\n"
                         "AddObject(1, \"blue.fob\", 0.0)\n"
                         "AddSceneSwitch(1, 1.0, 0.5, 0.5)\n"
                         "AddSceneSwitch(0, 3.0, 0.5, 0.5)\n");
    world->start(1250.0f);
    world->frame(0.0f);
    EXPECT_EQ(world->currentScene(), 1);
    EXPECT_FLOAT_EQ(world->sceneTimeMs(), 250.0f);
    EXPECT_NEAR(blue(), 102, 3);  // halfway through the fade-in
    world->frame(100.0f);
    EXPECT_EQ(world->currentScene(), 1);  // the switch passed is not taken again

    auto later = makeWorld();
    runScene(*later, objectPath() + "AddObject(0, \"red.fob\", 0.0)\nAddObject(1, \"blue.fob\", 0.0)\n"
                                    "AddSceneSwitch(1, 1.0, 0.5, 0.5)\nAddSceneSwitch(0, 3.0, 0.5, 0.5)\n");
    later->start(4000.0f);
    later->frame(0.0f);
    EXPECT_EQ(later->currentScene(), 0);
    EXPECT_FLOAT_EQ(later->sceneTimeMs(), 1000.0f);
}

TEST_F(WorldTest, StartingAtATurnStepsTheClockToTheSceneThatPlaysThen) {
    const std::string script = objectPath() +
                               "AddObject(0, \"red.fob\", 0.0)\nAddObject(1, \"blue.fob\", 0.0)\n"
                               "AddSceneSwitch(1, 1.0, 0.5, 0.5)\nAddSceneSwitch(0, 3.0, 0.5, 0.5)\n";
    auto whole = makeWorld();
    runScene(*whole, script);
    whole->start();
    for (int k = 0; k <= 13; ++k) whole->frame(k == 0 ? 0.0f : 100.0f);

    auto seeked = makeWorld();
    runScene(*seeked, script);
    // The switch at 1 s is crossed by turn 10 (900 to 1000 ms): the clock
    // stands before it, and turns 10 to 12 are left to be played.
    EXPECT_EQ(seeked->startAtTurn(13, 100.0f), 10);
    EXPECT_EQ(seeked->currentScene(), 0);
    EXPECT_FLOAT_EQ(seeked->timelineTimeMs(), 900.0f);
    for (int k = 10; k <= 13; ++k) seeked->frame(100.0f);
    EXPECT_EQ(seeked->currentScene(), whole->currentScene());
    EXPECT_FLOAT_EQ(seeked->sceneTimeMs(), whole->sceneTimeMs());
    EXPECT_FLOAT_EQ(seeked->timelineTimeMs(), whole->timelineTimeMs());
    EXPECT_EQ(seeked->activeCamera(), seeked->object(1)->cameraAt(0));

    // Turn 0 is the start; a time on a turn is that turn, else the next.
    struct Case {
        float seconds;
        float frameMs;
        long turn;
    };
    const Case cases[] = {{0.0f, 40.0f, 0}, {8.0f, 40.0f, 200}, {16.03f, 40.0f, 401}, {0.1f, 33.333f, 4},
                          {1.0f, 0.0f, 0}, {12.2f, 40.0f, 305}};
    for (const Case& c : cases) EXPECT_EQ(World::turnAt(c.seconds, c.frameMs), c.turn) << c.seconds;
}

TEST_F(WorldTest, FreeCameraTakesOverAndMovesWithInjectedKeys) {
    InputDevice input(kWidth, kHeight, InputDevice::Polling::kManual);
    auto world = makeWorld(&input);
    runScene(*world, objectPath() + "AddObject(0, \"plain.fob\", 0.0)\n");
    world->start();
    VirtualInput& keys = VirtualInput::instance();
    world->frame(0.0f);
    EXPECT_FALSE(world->sceneCamerasEnabled());  // the first object has no camera
    EXPECT_EQ(world->activeCamera(), &world->spectatorCamera());

    keys.setKey(options.keyForward, true);
    input.pollKeyboard();
    world->frame(100.0f);
    world->frame(100.0f);  // the move takes effect at the next update
    const Vector3 p = world->spectatorCamera().position();
    EXPECT_NEAR(p.z, 2 * options.moveSpeed * 100.0f, 1e-3f);
    EXPECT_NEAR(p.x, 0.0f, 1e-4f);

    // Forward and backward together: -1 + 1 = 0.
    keys.setKey(options.keyBackward, true);
    input.pollKeyboard();
    world->frame(100.0f);
    const float z = world->spectatorCamera().position().z;
    world->frame(100.0f);
    EXPECT_NEAR(world->spectatorCamera().position().z, z, 1e-4f);
}

TEST_F(WorldTest, FaultyLineAppliesTheCommandsBeforeIt) {
    auto world = makeWorld();
    runScene(*world, objectPath() +
                         "AddObject(0, \"red.fob\", 0.0)\n"
                         "AddObject(0, red.fob, 0.0)\n"
                         "AddObject(1, \"blue.fob\", 0.0)\n");
    EXPECT_EQ(world->objectCount(), 1);
    EXPECT_EQ(world->sceneEntries(1).size(), 0u);
}

TEST_F(WorldTest, ScriptStopsAfterOneHundredCommands) {
    auto world = makeWorld();
    world->setLoadingEnabled(false);
    std::string text;
    for (int i = 0; i < 101; ++i) text += "AddObject(0, \"red.fob\", 0.0)\n";
    runScene(*world, text);
    EXPECT_EQ(world->loadCount(), 100);
    EXPECT_TRUE(log.contains("txt_ScripttooLong")) << log.all();
    EXPECT_EQ(world->objectCount(), 0);  // loading disabled: only the progress display moved
}

TEST_F(WorldTest, MissingObjectAndMusicAreLoggedAndTheShowGoesOn) {
    auto world = makeWorld();
    runScene(*world, objectPath() +
                         "AddObject(0, \"missing.fob\", 0.0)\n"
                         "AddObject(0, \"red.fob\", 0.0)\n"
                         "AddMusic(\"" + dir.path() + "/missing.wav\", 0.0, true)\n");
    EXPECT_TRUE(log.contains("missing.fob")) << log.all();
    EXPECT_TRUE(log.contains("txt_FModError")) << log.all();
    EXPECT_EQ(world->objectCount(), 2);  // the missing one still counts, drawing nothing
    world->start();
    for (int i = 0; i < 3; ++i) world->frame(i ? 40.0f : 0.0f);
    EXPECT_FALSE(world->sceneCamerasEnabled());  // its first object has no camera
    EXPECT_GT(world->timelineTimeMs(), 0.0f);
}

TEST_F(WorldTest, CommandsPastTheTablesAreRefused) {
    auto world = makeWorld();
    world->setObjectPath((dir.path() + "/objects/").c_str());
    log.clear();
    EXPECT_FALSE(world->addObject(-1, "red.fob", 0, 1));
    EXPECT_FALSE(world->addObject(World::kMaxScenes, "red.fob", 0, 1));
    EXPECT_FALSE(world->addSceneSwitch(40, 1.0f, 0, 0));
    EXPECT_EQ(log.count("refused"), 3) << log.all();
    for (int i = 0; i < World::kMaxEntries; ++i) ASSERT_TRUE(world->addObject(2, "red.fob", 0, 1));
    EXPECT_FALSE(world->addObject(2, "red.fob", 0, 1));
    for (int i = 0; i < WorldTimeline::kMaxSwitches; ++i) ASSERT_TRUE(world->addSceneSwitch(0, 100.0f, 0, 0));
    EXPECT_FALSE(world->addSceneSwitch(0, 100.0f, 0, 0));
    EXPECT_EQ(world->objectCount(), 1);

    // 64 distinct objects, then a 65th is refused.
    for (int i = 1; i < World::kMaxObjects; ++i) {
        ASSERT_TRUE(world->addObject(3 + i / World::kMaxEntries, ("none" + std::to_string(i) + ".fob").c_str(), 0, 1));
    }
    EXPECT_FALSE(world->addObject(10, "one-more.fob", 0, 1));
    EXPECT_EQ(world->objectCount(), World::kMaxObjects);

    // Names and paths that do not fit are refused whole, never shortened.
    const std::string longName(World::kMaxPathLength + 1, 'a');
    EXPECT_FALSE(world->addObject(20, longName.c_str(), 0, 1));
    EXPECT_FALSE(world->setObjectPath(longName.c_str()));
    EXPECT_FALSE(world->addObject(20, "red.fob", 0, 1));
    EXPECT_EQ(world->sceneEntries(20).size(), 0u);
}

TEST_F(WorldTest, SecondHudReplacesTheFirst) {
    auto world = makeWorld();
    world->setHud("none.fnt", "a.bmp", "b.bmp", "c.bmp");
    world->setHud("none.fnt", "d.bmp", "e.bmp", "f.bmp");
    EXPECT_EQ(world->overlay().imageCount(), 3);
    EXPECT_GT(world->overlay().letterboxFraction(), 0.0f);  // the HUD's 2.3 : 1 bars
}

// specialfx.ini: what each command sets, in file order.
TEST_F(WorldTest, EffectsScriptSetsTheGlowAndAddsItsElements) {
    dir.write("fx/glow.bmp", asString(encodeBmp(TestImage{4, 4, std::vector<uint32_t>(16, rgba(255, 255, 255, 255))})));
    const std::string texture = "\"" + dir.path() + "/fx/glow.bmp\"";
    auto world = makeWorld();
    EXPECT_TRUE(runEffects(*world, "SetGlowSize(2.5)\n"
                                   "SetLensBlend(0.4, 0.7)\n"
                                   "AddGlow(" + texture + ")\n"
                                   "AddFlare(" + texture + ", 0.3, 0.5, 1.0, 0.5, 0.25, 0.8)\n"
                                   "AddFlare(" + texture + ", 0.1, -0.5, 0.2, 0.4, 0.6, 0.5)\n"));
    EXPECT_FLOAT_EQ(world->options().glow.glowSize, 2.5f);
    EXPECT_FLOAT_EQ(world->options().glow.lensRadius, 0.4f);
    EXPECT_FLOAT_EQ(world->options().glow.lensStrength, 0.7f);
    const GlowEffects& glow = world->glowEffects();
    EXPECT_EQ(glow.glowCount(), 1);
    ASSERT_EQ(glow.elementCount(), 2);
    const struct {
        float size, position, red, green, blue;
    } wanted[] = {{0.3f, 0.5f, 0.8f, 0.4f, 0.2f}, {0.1f, -0.5f, 0.1f, 0.2f, 0.3f}};  // colours times intensity
    for (int i = 0; i < 2; ++i) {
        const GlowEffects::FlareElement& e = glow.element(i);
        EXPECT_FLOAT_EQ(e.size, wanted[i].size) << i;
        EXPECT_FLOAT_EQ(e.position, wanted[i].position) << i;
        EXPECT_FLOAT_EQ(e.red, wanted[i].red) << i;
        EXPECT_FLOAT_EQ(e.green, wanted[i].green) << i;
        EXPECT_FLOAT_EQ(e.blue, wanted[i].blue) << i;
    }
    EXPECT_TRUE(log.contains("specialfx.ini")) << log.all();  // the compile message names the file
    EXPECT_FALSE(log.contains("txt_SyntaxError")) << log.all();
}

// A faulty line stops the script and the commands above it apply; a missing
// texture, a glow past the table and a script past 20 commands are logged.
TEST_F(WorldTest, EffectsScriptErrorsAreLoggedAndTheCommandsBeforeThemApply) {
    dir.write("fx/glow.bmp", asString(encodeBmp(TestImage{4, 4, std::vector<uint32_t>(16, rgba(255, 255, 255, 255))})));
    const std::string texture = "\"" + dir.path() + "/fx/glow.bmp\"";
    const float lensRadius = options.glow.lensRadius;
    {
        auto world = makeWorld();
        EXPECT_FALSE(runEffects(*world, "SetGlowSize(3.0)\n"
                                        "AddGlow(unquoted.bmp)\n"
                                        "SetLensBlend(0.9, 0.9)\n"));
        EXPECT_FLOAT_EQ(world->options().glow.glowSize, 3.0f);
        EXPECT_FLOAT_EQ(world->options().glow.lensRadius, lensRadius);
        EXPECT_EQ(world->glowEffects().glowCount(), 0);
        EXPECT_TRUE(log.contains("txt_SyntaxError [1]") || log.contains("txt_WrongParams [1]")) << log.all();
    }
    log.clear();
    {
        auto world = makeWorld();
        EXPECT_FALSE(runEffects(*world, "SetGlowSize(3.0)\nAddSun(1.0)\nSetGlowSize(4.0)\n"));
        EXPECT_FLOAT_EQ(world->options().glow.glowSize, 3.0f);
    }
    log.clear();
    {
        auto world = makeWorld();
        std::string text = "AddFlare(\"" + dir.path() + "/fx/missing.bmp\", 1, 0, 1, 1, 1, 1)\n";
        for (int i = 0; i < GlowEffects::kMaxGlowTextures + 1; ++i) text += "AddGlow(" + texture + ")\n";
        for (int i = 0; i < 10; ++i) text += "SetGlowSize(" + std::to_string(i + 1) + ".0)\n";
        EXPECT_FALSE(runEffects(*world, text));
        EXPECT_EQ(world->glowEffects().elementCount(), 0);
        EXPECT_TRUE(log.contains("AddFlare: the texture " + dir.path() + "/fx/missing.bmp cannot be loaded"))
            << log.all();
        EXPECT_EQ(world->glowEffects().glowCount(), GlowEffects::kMaxGlowTextures);
        EXPECT_EQ(log.count("is refused"), 1) << log.all();
        // 20 commands: the flare, 11 glows and the first 8 glow sizes.
        EXPECT_TRUE(log.contains("txt_ScripttooLong")) << log.all();
        EXPECT_FLOAT_EQ(world->options().glow.glowSize, 8.0f);
    }
}

namespace {

// A camera at the origin (background black) with a white square of side 2 h
// at z = -10 in front of it, both on the object's one node.
std::string squareObject(float h) {
    FobFile f;
    FobNode n;
    n.name = "holder";
    f.nodes.push_back(n);
    FobCamera c;
    c.name = "cam";
    f.cameras.push_back(c);
    FobMaterial m;
    m.name = "white";
    f.materials.push_back(m);
    FobGeometry g;
    g.name = "square";
    for (int i = 0; i < 4; ++i) g.vertices.push_back({(i & 1) ? h : -h, (i & 2) ? h : -h, -10.0f, 1, 0, 0, 0});
    for (const auto& t : {std::array<int32_t, 3>{0, 3, 1}, std::array<int32_t, 3>{0, 2, 3}}) {
        FobTriangle tri;
        tri.vertices = t;
        tri.material = 0;
        tri.normal = {0, 0, -1};
        g.triangles.push_back(tri);
    }
    for (const auto& e : {std::array<int32_t, 3>{1, 0, 1}, {1, 1, 3}, {1, 3, 2}, {1, 2, 0}, {1, 0, 3}}) {
        g.edges.push_back(e);
    }
    f.geometries.push_back(g);
    return asString(FobWriter::write(f));
}

// An object whose one texture record names tile.bmp.
std::string texturedObject() {
    FobFile f;
    FobNode n;
    n.name = "holder";
    f.nodes.push_back(n);
    FobTexture tile;
    tile.names = {"tile.bmp"};
    f.textures.push_back(tile);
    return asString(FobWriter::write(f));
}

// The base level of a GL texture, 0xAABBGGRR words.
std::vector<uint32_t> texturePixels(int32_t texture) {
    GLint w = 0, h = 0;
    gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    gl.BindTexture(GL_TEXTURE_2D, 0);
    return pixels;
}

TestImage solid(uint32_t r, uint32_t g, uint32_t b) { return {4, 4, std::vector<uint32_t>(16, rgba(r, g, b, 0))}; }

}  // namespace

TEST_F(WorldTest, WarmUpDrawsEverySceneOffScreenAndLeavesNoTrace) {
    options.frame.displayLists = true;
    dir.write("objects/square.fob", squareObject(100.0f));
    auto world = makeWorld();
    runScene(*world, objectPath() +
                         "AddObject(0, \"red.fob\", 0.0)\n"
                         "AddObject(1, \"square.fob\", 0.0)\n"
                         "AddSceneSwitch(1, 1.0, 0.0, 0.0)\n");
    const SceneObject* square = world->object(1);
    ASSERT_NE(square, nullptr);
    ASSERT_FALSE(square->geometries().empty());
    EXPECT_TRUE(square->geometries()[0].needsDisplayLists);

    // Scene 1 is not shown before 1 s; the warm-up draws it all the same.
    world->warmUp();
    EXPECT_FALSE(square->geometries()[0].needsDisplayLists);
    // The back buffer is cleared to the progress screen's background.
    EXPECT_EQ(ctx.readPixel(kWidth / 2, kHeight / 2) & 0xFFFFFF, options.backgroundColour & 0xFFFFFF);

    // The show then plays as it would have: scene 0 red, scene 1 the white square.
    world->start();
    world->frame(0.0f);
    EXPECT_EQ(world->currentScene(), 0);
    EXPECT_NEAR(red(), 204, 3);
    for (int k = 0; k < 11; ++k) world->frame(100.0f);
    EXPECT_EQ(world->currentScene(), 1);
    EXPECT_EQ(world->statistics().polysDrawn, 2);
}

// A picture rewritten while the show plays shows in the next frame in the
// HUD, and the object's texture holds the new pixels under its GL name; a
// refused picture keeps the old pixels.
TEST_F(WorldTest, RewrittenPicturesShowInTheNextFrame) {
    options.letterbox = true;
    dir.write("objects/tiled.fob", texturedObject());
    dir.write("textures/tile.bmp", asString(encodeBmp(solid(200, 0, 0))));
    dir.write("hud/band.bmp", asString(encodeBmp(solid(0, 0, 200))));
    const std::string tile = dir.file("textures/tile.bmp");
    const std::string band = dir.file("hud/band.bmp");
    auto world = makeWorld();
    world->setHud(nullptr, band.c_str(), band.c_str(), band.c_str());
    runScene(*world, objectPath() + "SetTexturePath(\"" + dir.path() + "/textures/\")\n"
                         "AddObject(0, \"red.fob\", 0.0)\n"
                         "AddObject(0, \"tiled.fob\", 0.0)\n");
    ASSERT_EQ(world->objectCount(), 2);
    const TextureManager& texture = *world->object(1)->textures()[0];
    ASSERT_EQ(texture.count(), 1);
    const int32_t name = texture.entry(0).glTexture;
    world->start();
    world->frame(0.0f);
    auto top = [&] { return ctx.readPixel(kWidth / 2, kHeight - 2) & 0xFFFFFF; };
    const uint32_t oldTop = top();
    EXPECT_GT(oldTop & 0xFF, 100u) << std::hex << oldTop;
    EXPECT_EQ(texturePixels(name)[0], rgba(200, 0, 0, 255));

    dir.write("textures/tile.bmp", asString(encodeBmp(solid(0, 200, 0))));
    dir.write("hud/band.bmp", asString(encodeBmp(solid(200, 200, 0))));
    EXPECT_EQ(world->reloadTexture(tile.c_str()), World::Reload::kApplied);
    EXPECT_EQ(world->reloadTexture(band.c_str()), World::Reload::kApplied);
    world->frame(100.0f);
    EXPECT_EQ(texture.entry(0).glTexture, name);
    EXPECT_EQ(texturePixels(name)[0], rgba(0, 200, 0, 255));
    const uint32_t newTop = top();
    EXPECT_GT((newTop >> 16) & 0xFF, 100u) << std::hex << newTop;
    EXPECT_LT(newTop & 0xFF, 20u) << std::hex << newTop;

    // Refused: a texture that is not a power of two, and garbage; nothing changes.
    dir.write("textures/tile.bmp", asString(encodeBmp(makePattern(6, 4, false))));
    dir.write("hud/band.bmp", "garbage");
    log.clear();
    EXPECT_EQ(world->reloadTexture(tile.c_str()), World::Reload::kRefused);
    EXPECT_EQ(world->reloadTexture(band.c_str()), World::Reload::kRefused);
    EXPECT_GE(log.count("tile.bmp"), 1) << log.all();
    EXPECT_GE(log.count("band.bmp"), 1) << log.all();
    world->frame(100.0f);
    EXPECT_EQ(top(), newTop);
    EXPECT_EQ(texturePixels(name)[0], rgba(0, 200, 0, 255));
    EXPECT_EQ(world->reloadTexture(dir.file("textures/other.bmp").c_str()), World::Reload::kNotUsed);
}

// The HUD font rewritten is taken; one that cannot be read keeps the old font.
TEST_F(WorldTest, RewrittenFontIsTakenAndARefusedOneKeepsTheOld) {
    const std::vector<TestGlyph> glyphs = {{'A', 0, 4, 0, 4, 0}};
    dir.write("hud.fnt", asString(encodeFont(8, 4, glyphs, std::vector<uint8_t>(32, 255))));
    const std::string font = dir.file("hud.fnt");
    auto world = makeWorld();
    world->setHud(font.c_str(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(world->overlay().font()->isLoaded());
    EXPECT_EQ(world->overlay().font()->textureWidth(), 8);

    dir.write("hud.fnt", asString(encodeFont(32, 4, glyphs, std::vector<uint8_t>(128, 255))));
    EXPECT_EQ(world->reloadFont(font.c_str()), World::Reload::kApplied);
    EXPECT_EQ(world->overlay().font()->textureWidth(), 32);

    dir.write("hud.fnt", asString(encodeFont(0, 4, glyphs, {})));  // no glyph image
    log.clear();
    EXPECT_EQ(world->reloadFont(font.c_str()), World::Reload::kRefused);
    EXPECT_TRUE(log.contains("hud.fnt")) << log.all();
    ASSERT_TRUE(world->overlay().font()->isLoaded());
    EXPECT_EQ(world->overlay().font()->textureWidth(), 32);
    EXPECT_EQ(world->reloadFont(dir.file("other.fnt").c_str()), World::Reload::kNotUsed);
}

// engine.ini's live settings reach the World; what objects, the render
// context and the effects script decided stays.
TEST_F(WorldTest, ApplyOptionsTakesOnlyTheLiveSettings) {
    auto world = makeWorld();
    world->setGlowSize(3.0f);
    const float* viewport = world->options().frame.viewport;
    WorldOptions changed = options;
    changed.keyForward = 87;
    changed.moveSpeed = 0.2f;
    changed.openAngle = 45.0f;
    changed.letterbox = true;
    changed.stats = true;
    changed.animSpeed = 50.0f;
    changed.frame.fog = true;
    changed.frame.fogColour[1] = 0.5f;
    changed.frame.gravity = 2.0f;
    changed.frame.debugNodes = true;
    changed.terrain.terrainBias = 0.5f;
    // Not live: they were built into what runs.
    changed.frame.displayLists = !options.frame.displayLists;
    changed.frame.shadows = !options.frame.shadows;
    changed.render.textures.filter = 1;
    changed.glow.glowSize = 9.0f;
    world->applyOptions(changed);
    const WorldOptions& now = world->options();
    EXPECT_EQ(now.keyForward, 87);
    EXPECT_FLOAT_EQ(now.moveSpeed, 0.2f);
    EXPECT_FLOAT_EQ(now.openAngle, 45.0f);
    EXPECT_TRUE(now.letterbox);
    EXPECT_TRUE(now.stats);
    EXPECT_FLOAT_EQ(now.animSpeed, 50.0f);
    EXPECT_TRUE(now.frame.fog);
    EXPECT_FLOAT_EQ(now.frame.fogColour[1], 0.5f);
    EXPECT_FLOAT_EQ(now.frame.gravity, 2.0f);
    EXPECT_TRUE(now.frame.debugNodes);
    EXPECT_FLOAT_EQ(now.terrain.terrainBias, 0.5f);
    EXPECT_EQ(now.frame.displayLists, options.frame.displayLists);
    EXPECT_EQ(now.frame.shadows, options.frame.shadows);
    EXPECT_EQ(now.render.textures.filter, options.render.textures.filter);
    EXPECT_FLOAT_EQ(now.glow.glowSize, 3.0f);
    EXPECT_EQ(now.frame.viewport, viewport);
    // The next frame draws with them: the letterbox bars are there.
    world->start();
    world->frame(0.0f);
    EXPECT_GT(world->overlay().letterboxFraction(), 0.0f);
}

// The show's music rewritten while capturing: the capture's WAV goes on from
// the sample it stands at with the new music; other files are not the music.
TEST_F(WorldTest, RewrittenMusicGoesOnInStepWithTheCapture) {
    constexpr int kRate = AudioCapture::kRate;
    dir.write("music.wav", makeWavBytes(kRate, 1, std::vector<int16_t>(kRate * 2, 1000)));
    const std::string music = dir.file("music.wav");
    AudioCapture capture;
    ASSERT_TRUE(capture.openWav(dir.file("capture.wav").c_str()));
    auto world = makeWorld();
    world->setAudioCapture(&capture);
    world->addMusic(music.c_str(), 0.0f, false);
    world->start();
    for (int k = 0; k < 5; ++k) {
        world->frame(k == 0 ? 0.0f : 100.0f);
        capture.addTime(k == 0 ? 0.0f : 100.0f);
    }
    dir.write("music.wav", "garbage");
    EXPECT_EQ(world->reloadMusic(music.c_str()), World::Reload::kRefused);
    // The new music counts its sample frames in tens: what plays tells where.
    std::vector<int16_t> ramp(kRate * 2);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i / 10);
    dir.write("music.wav", makeWavBytes(kRate, 1, ramp));
    EXPECT_EQ(world->reloadMusic(music.c_str()), World::Reload::kApplied) << log.all();
    EXPECT_EQ(world->reloadMusic(dir.file("other.wav").c_str()), World::Reload::kNotUsed);
    for (int k = 0; k < 5; ++k) {
        world->frame(100.0f);
        capture.addTime(100.0f);
    }
    world.reset();
    capture.finish();
    const WavContents wav = readWav(dir.read("capture.wav"));
    ASSERT_EQ(wav.frameCount(), static_cast<size_t>(kRate * 9 / 10));
    const size_t at = static_cast<size_t>(kRate * 4 / 10);  // where the reload came, in sample frames
    EXPECT_EQ(wav.samples[(at - 1) * 2], 1000);
    for (size_t frame : {at, at + 1234, wav.frameCount() - 1}) {
        EXPECT_EQ(wav.samples[frame * 2], static_cast<int16_t>(frame / 10)) << "frame " << frame;
    }
}
