// engine.ini as the engine reads it, down to the options each layer is given:
// every parameter of a settings file must reach the option that does what
// the file's documentation says, with no two swapped.
#include "app/SettingsOptions.h"

#include <gtest/gtest.h>

#include <string>

#include "app/SettingsScript.h"
#include "core/Settings.h"
#include "resources/VirtualFile.h"
#include "support/LogCapture.h"

namespace {

Settings defaults() {
    Settings s{};
    s.setDefaults();
    return s;
}

// The engine's settings after the built-in defaults and this engine.ini.
Settings settingsFrom(const std::string& text) {
    Settings s = defaults();
    std::unique_ptr<VirtualFile> file = VirtualFile::openMemory("engine.ini", text.data(), text.size());
    EXPECT_TRUE(SettingsScript::runEngineScriptFrom(s, *file));
    return s;
}

// A colour channel as the frame takes it: 0xRRGGBB bytes over 256.
float channel(int byte) { return static_cast<float>(byte) / 256.0f; }

}  // namespace

// The options' own defaults are the built-in settings, so a layer given no
// options behaves as the engine does without engine.ini.
TEST(SettingsOptions, DefaultsMatchTheBuiltInSettings) {
    EXPECT_EQ(SettingsOptions::renderOptionsOf(defaults()), RenderOptions{});
    EXPECT_EQ(SettingsOptions::textureOptionsOf(defaults()), TextureOptions{});
}

// Every number in the file differs from the others, so a parameter that
// reached the wrong option shows; the yes/no values come twice, the second
// time each turned round, so none can be mapped to a constant or inverted.
TEST(SettingsOptions, AnEngineIniReachesTheOptionsTheEngineUses) {
    LogCapture log;
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "first file" : "yes and no turned round");
        const std::string t = yes ? "true" : "false";
        const std::string f = yes ? "false" : "true";
        const std::string ini =
            "SetScreenMode(" + t + ", 1280, 1024, 32, 24, 8, " + f + ", " + t + ")\n"
            "SetCameraProperties(0.5, 750.0, 45.0)\n"
            "SetFogging(" + f + ", " + t + ", 0x102030, 0x405060, 1.0)\n"
            "SetTextureProperties(16, 2, " + t + ", 5, 0.25, 0x123456, " + f + ")\n"
            "SetGeometrie(" + t + ", 2.5, 0.05, " + f + ", " + t + ", " + f + ", " + t + ")\n"
            "SetDebugStates(" + f + ", " + t + ", " + f + ", 0.3)\n"
            "SetPhysics(12.5, 4.0)\n"
            "SetControls(87, 83, 65, 68, 81, 69, 0.2, 0.002, " + f + ")\n";
        const Settings s = settingsFrom(ini);
        const WorldOptions o = SettingsOptions::worldOptionsOf(s);

        // SetScreenMode: letterbox, vsync (the display takes the rest itself).
        EXPECT_EQ(o.letterbox, !yes);
        EXPECT_EQ(o.render.vsync, yes);
        // SetCameraProperties.
        EXPECT_FLOAT_EQ(o.nearPlane, 0.5f);
        EXPECT_FLOAT_EQ(o.farPlane, 750.0f);
        EXPECT_FLOAT_EQ(o.openAngle, 45.0f);
        // SetFogging: clear background, fog, background colour, fog colour.
        EXPECT_EQ(o.frame.clearColour, !yes);
        EXPECT_EQ(o.frame.fog, yes);
        EXPECT_EQ(o.backgroundColour, 0x102030u);
        const float background[4] = {channel(0x10), channel(0x20), channel(0x30), 1.0f};
        const float fog[4] = {channel(0x40), channel(0x50), channel(0x60), 1.0f};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(o.frame.clearColourValue[i], background[i]) << i;
            EXPECT_FLOAT_EQ(o.frame.fogColour[i], fog[i]) << i;
        }
        // SetTextureProperties, in the World's textures and the menu's alike.
        const TextureOptions& tex = o.render.textures;
        EXPECT_EQ(tex, SettingsOptions::renderOptionsOf(s).textures);
        EXPECT_EQ(tex.textureBits, 16);
        EXPECT_EQ(tex.reduction, 2);
        EXPECT_EQ(tex.compression, yes);
        EXPECT_EQ(tex.filter, 5);
        EXPECT_FLOAT_EQ(tex.mipmapBias, 0.25f);
        EXPECT_EQ(tex.colourKey, 0x123456);
        EXPECT_EQ(o.overlay.colourKey, 0x123456u);
        EXPECT_EQ(tex.sharing, !yes);
        EXPECT_EQ(tex.colourBits, 32);  // SetScreenMode's colour bits
        // SetGeometrie: strips, detail bias, terrain bias, compiled arrays,
        // vertex buffers, display lists, shadows; wireframe off, volumes closed.
        EXPECT_EQ(o.scene.triangleStrips, yes);
        EXPECT_FLOAT_EQ(o.scene.lodFactor, 2.5f);
        EXPECT_FLOAT_EQ(o.terrain.terrainBias, 0.05f);
        EXPECT_EQ(o.render.compiledArrays, !yes);
        EXPECT_EQ(o.render.vertexBuffers, yes);
        EXPECT_EQ(o.frame.displayLists, !yes);
        EXPECT_EQ(o.frame.shadows, yes);
        EXPECT_FALSE(o.render.wireframe);
        EXPECT_TRUE(o.frame.closeVolume);
        // SetDebugStates: statistics, bounding boxes, nodes, joint size.
        EXPECT_EQ(o.stats, !yes);
        EXPECT_EQ(o.frame.boundaryBoxes, yes);
        EXPECT_EQ(o.terrain.boundaryBoxes, yes);
        EXPECT_EQ(o.frame.debugNodes, !yes);
        EXPECT_FLOAT_EQ(o.frame.jointSize, 0.3f);
        // SetPhysics: the animation speed everywhere it is used, gravity.
        for (float speed : {o.animSpeed, o.frame.animSpeed, o.scene.animSpeed, tex.animationSpeed}) {
            EXPECT_FLOAT_EQ(speed, 12.5f);
        }
        EXPECT_FLOAT_EQ(o.frame.gravity, 4.0f);
        // SetControls: W S A D Q E, speeds, invert mouse.
        const int keys[6] = {o.keyForward, o.keyBackward, o.keyLeft, o.keyRight, o.keyUp, o.keyDown};
        const int wanted[6] = {'W', 'S', 'A', 'D', 'Q', 'E'};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(keys[i], wanted[i]) << i;
        EXPECT_FLOAT_EQ(o.moveSpeed, 0.2f);
        EXPECT_FLOAT_EQ(o.mouseSpeed, 0.002f);
        EXPECT_EQ(o.invertMouse, !yes);
    }
    EXPECT_TRUE(log.lines().empty()) << log.all();
}
