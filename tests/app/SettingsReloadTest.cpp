// engine.ini read again while the engine runs: live settings applied, a
// restart asked for where the running devices depend on what changed, and a
// faulty file changing nothing.
#include "app/SettingsReload.h"

#include <gtest/gtest.h>

#include <string>

#include "app/SettingsScript.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

// The fixture's file starts with these two lines, so any script that repeats them leaves the
// screen mode and the textures as the reload's baseline has them.
const std::string kScreen = "SetScreenMode(false, 800, 600, 32, 24, 8, true, true)\n";
const std::string kTextures = "SetTextureProperties(32, 0, false, 4, -0.8, 0x00FF00, true)\n";

class SettingsReloadTest : public ::testing::Test {
protected:
    // The order matters: the file is written and run over the defaults before SettingsReload is
    // built from the result, which becomes the baseline it compares later files with. Changing the
    // screen size afterwards stands for the setup menu, whose choice a reload must keep.
    SettingsReloadTest() {
        dir.write("engine.ini", kScreen + kTextures + "SetFogging(true, false, 0x808080, 0x808080, 1.0)\n");
        settings.setDefaults();
        SettingsScript::runEngineScript(settings, file().c_str());
        reload = std::make_unique<SettingsReload>(settings);
        settings.screenwidth = 1024;  // the setup menu's choice
        settings.screenheight = 768;
    }
    std::string file() const { return dir.file("engine.ini"); }

    TempDir dir;
    LogCapture log;
    Settings settings{};
    std::unique_ptr<SettingsReload> reload;
};

}  // namespace

TEST_F(SettingsReloadTest, LiveSettingsApplyAtOnceAndTheRestStays) {
    dir.write("engine.ini", kScreen + kTextures +
                                "SetFogging(true, true, 0x102030, 0x405060, 1.0)\n"
                                "SetDebugStates(true, true, false, 0.3)\n"
                                "SetPhysics(50.0, 2.0)\n"
                                "SetControls(87, 83, 65, 68, 81, 69, 0.1, 0.001, false)\n"
                                "SetCameraProperties(0.5, 500.0, 45.0)\n");
    // The file's screen and texture lines equal the baseline, so only live settings change and no
    // restart is asked for.
    ASSERT_TRUE(reload->reload(file().c_str(), settings, nullptr)) << log.all();
    EXPECT_TRUE(settings.fogging);
    EXPECT_EQ(settings.backgroundcolor, 0x102030);
    EXPECT_EQ(settings.fogcolor, 0x405060);
    EXPECT_TRUE(settings.stats);
    EXPECT_TRUE(settings.boundaryboxes);
    EXPECT_FLOAT_EQ(settings.jointsize, 0.3f);
    EXPECT_FLOAT_EQ(settings.animspeed, 50.0f);
    EXPECT_FLOAT_EQ(settings.gravity, 2.0f);
    EXPECT_EQ(settings.keyforward, 87);
    EXPECT_FALSE(settings.invertmouse);
    EXPECT_FLOAT_EQ(settings.openangle, 45.0f);
    // The file says 800, but a reload keeps the 1024 the menu chose.
    EXPECT_EQ(settings.screenwidth, 1024) << "the menu's choice stays";
    EXPECT_FALSE(reload->needsRestart());
    EXPECT_STREQ(reload->restartText(), "");
}

TEST_F(SettingsReloadTest, SettingsTheDevicesWereMadeWithAskForARestart) {
    struct Case {
        std::string script;
        const char* text;  // "" for none
    };
    // All cases reuse one reload object in order, so the last case, which is the starting file
    // again, checks that the restart text follows the latest file and does not pile up. The second
    // case changes both the colour bits and the texture bits, and one sentence names both.
    const Case cases[] = {
        {"SetScreenMode(true, 800, 600, 32, 24, 8, true, true)\n" + kTextures,
         "engine.ini: the screen mode needs a restart"},
        {"SetScreenMode(false, 800, 600, 16, 16, 0, true, true)\n" +
             std::string("SetTextureProperties(16, 1, false, 4, -0.8, 0x00FF00, true)\n"),
         "engine.ini: the screen mode and the texture settings need a restart"},
        {kScreen + kTextures + "SetGeometrie(true, 1.0, 0.01, false, false, false, false)\n",
         "engine.ini: the geometry settings need a restart"},
        {kScreen + kTextures + "SetFogging(false, false, 0x808080, 0x808080, 1.0)\n", ""},  // back as it started
    };
    for (const Case& c : cases) {
        dir.write("engine.ini", c.script);
        log.clear();
        ASSERT_TRUE(reload->reload(file().c_str(), settings, nullptr)) << log.all();
        EXPECT_STREQ(reload->restartText(), c.text);
        // Both the singular and the plural wording are accepted; a line is logged exactly when
        // restart text is expected.
        EXPECT_EQ(log.contains("needs a restart") || log.contains("need a restart"), c.text[0] != 0) << log.all();
        EXPECT_EQ(settings.screenwidth, 1024);
        // Even when a file asks for 16 colour bits, the running mode keeps 32.
        EXPECT_EQ(settings.colorbits, 32) << "the running mode is not touched";
    }
}

TEST_F(SettingsReloadTest, AFaultyFileChangesNothing) {
    // SetPhysics is given one parameter, so the file is faulty; the SetScreenMode and SetFogging
    // lines before it must not apply either, because the reload takes the whole file or none of
    // it.
    const Settings before = settings;
    dir.write("engine.ini", "SetScreenMode(true, 640, 480, 16, 16, 0, false, false)\n"
                            "SetFogging(true, true, 0x102030, 0x405060, 1.0)\n"
                            "SetPhysics(50.0)\n");
    log.clear();
    EXPECT_FALSE(reload->reload(file().c_str(), settings, nullptr));
    EXPECT_TRUE(log.contains("engine.ini")) << log.all();
    EXPECT_EQ(settings.fogging, before.fogging);
    EXPECT_EQ(settings.backgroundcolor, before.backgroundcolor);
    EXPECT_EQ(settings.animspeed, before.animspeed);
    EXPECT_EQ(settings.letterbox, before.letterbox);
    EXPECT_FALSE(reload->needsRestart());
    dir.write("engine.ini", "");
    // Removing the file checks that a missing engine.ini also fails and leaves the settings as
    // they were.
    std::remove(file().c_str());
    EXPECT_FALSE(reload->reload(file().c_str(), settings, nullptr)) << "a missing file";
    EXPECT_EQ(settings.fogging, before.fogging);
}
