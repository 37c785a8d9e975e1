#include "app/SettingsOptions.h"

#include <gtest/gtest.h>

#include "core/Settings.h"

namespace {

Settings defaults() {
    Settings s{};
    s.setDefaults();
    return s;
}

}  // namespace

// The options' own defaults are the built-in settings, so a layer given no
// options behaves as the engine does without engine.ini.
TEST(SettingsOptions, DefaultsMatchTheBuiltInSettings) {
    EXPECT_EQ(SettingsOptions::renderOptionsOf(defaults()), RenderOptions{});
    EXPECT_EQ(SettingsOptions::textureOptionsOf(defaults()), TextureOptions{});
}

TEST(SettingsOptions, EveryFieldComesFromItsSetting) {
    Settings s = defaults();
    s.wireframe = true;
    s.vertexbuffers = true;
    s.compiledarrays = true;
    s.vsync = false;
    s.texturefilter = 5;
    s.texturesharing = false;
    s.colorbits = 32;
    s.texturebits = 16;
    s.texturecompression = true;
    s.colorkey = 0x123456;
    s.texturereduction = 2;
    s.animspeed = 12.5f;
    s.mipmapbias = 0.25f;
    const RenderOptions r = SettingsOptions::renderOptionsOf(s);
    EXPECT_TRUE(r.wireframe);
    EXPECT_TRUE(r.vertexBuffers);
    EXPECT_TRUE(r.compiledArrays);
    EXPECT_FALSE(r.vsync);
    const TextureOptions& t = r.textures;
    EXPECT_EQ(t, SettingsOptions::textureOptionsOf(s));
    EXPECT_EQ(t.filter, 5);
    EXPECT_FALSE(t.sharing);
    EXPECT_EQ(t.colourBits, 32);
    EXPECT_EQ(t.textureBits, 16);
    EXPECT_TRUE(t.compression);
    EXPECT_EQ(t.colourKey, 0x123456);
    EXPECT_EQ(t.reduction, 2);
    EXPECT_EQ(t.animationSpeed, 12.5f);
    EXPECT_EQ(t.mipmapBias, 0.25f);
}
