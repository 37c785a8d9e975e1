/*
 * Runs engine.ini text through SettingsScript over the built-in defaults and checks which Settings
 * fields change. Each test builds the expected settings as defaults changed by hand and compares
 * the two through describe, so a mismatch lists the fields by name. The scripts come from memory,
 * from the repository's own engine.ini, or from a path that the archive cannot find. Every check
 * also captures the log and expects either no line or exactly the one the case names.
 */
#include "app/SettingsScript.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/Settings.h"
#include "resources/Archive.h"
#include "resources/VirtualFile.h"
#include "support/LogCapture.h"

namespace {

// Both the script's starting point and each expected result come from here, so the two can differ
// only in fields a script changed.
Settings defaults() {
    Settings s{};
    s.setDefaults();
    return s;
}

// Every field as "name=value", so a failed comparison names the fields that differ.
std::string describe(const Settings& s) {
    std::ostringstream o;
// Stringizing the field name puts every value next to its name; floats print at the stream's
// default six significant digits, so smaller differences do not show.
#define HV_FIELD(f) o << #f "=" << s.f << "\n";
    HV_FIELD(keyforward) HV_FIELD(keybackward) HV_FIELD(keyleft) HV_FIELD(keyright) HV_FIELD(keyup)
    HV_FIELD(keydown) HV_FIELD(movespeed) HV_FIELD(mousespeed) HV_FIELD(invertmouse) HV_FIELD(fullscreen)
    HV_FIELD(screenwidth) HV_FIELD(screenheight) HV_FIELD(menuwidth) HV_FIELD(menuheight) HV_FIELD(colorbits)
    HV_FIELD(depthbits) HV_FIELD(stencilbits) HV_FIELD(vsync) HV_FIELD(letterbox) HV_FIELD(nearplane)
    HV_FIELD(farplane) HV_FIELD(openangle) HV_FIELD(clearbackground) HV_FIELD(fogging) HV_FIELD(backgroundcolor)
    HV_FIELD(fogcolor) HV_FIELD(fogintensity) HV_FIELD(texturebits) HV_FIELD(texturereduction)
    HV_FIELD(texturecompression) HV_FIELD(texturefilter) HV_FIELD(mipmapbias) HV_FIELD(colorkey)
    HV_FIELD(texturesharing) HV_FIELD(trianglestrips) HV_FIELD(lodbias) HV_FIELD(terrainbias)
    HV_FIELD(compiledarrays) HV_FIELD(vertexbuffers) HV_FIELD(displaylists) HV_FIELD(wireframe) HV_FIELD(shadows)
    HV_FIELD(closevolume) HV_FIELD(stats) HV_FIELD(boundaryboxes) HV_FIELD(nodes) HV_FIELD(jointsize)
    HV_FIELD(animspeed) HV_FIELD(gravity) HV_FIELD(glowsize) HV_FIELD(lensblendradius) HV_FIELD(lensblendstrength)
    HV_FIELD(pntesselation)
#undef HV_FIELD
    return o.str();
}

// Runs text as engine.ini over the defaults.
Settings run(const std::string& text, bool* compiled = nullptr) {
    // The settings are returned even when the script fails, so a test can see which commands
    // applied before it stopped.
    Settings s = defaults();
    auto file = VirtualFile::openMemory("engine.ini", text.data(), text.size());
    const bool ok = SettingsScript::runEngineScriptFrom(s, *file);
    if (compiled) *compiled = ok;
    return s;
}

}  // namespace

TEST(SettingsScriptTest, EveryParameterReachesItsField) {
    LogCapture log;
    Settings s = defaults();
    s.wireframe = true;
    s.closevolume = false;
    // These start away from SetGeometrie's side effects, so the test can tell that the script
    // reset them.
    s.pntesselation = 3;
    // The fog colour is written with a $ prefix and must parse like the 0x colour before it.
    const std::string text =
        "SetScreenMode(true, 1280, 1024, 32, 24, 8, false, false)\n"
        "SetCameraProperties(0.5, 2500.0, 75.0)\n"
        "SetFogging(false, false, 0x102030, $405060, 0.25)\n"
        "SetTextureProperties(16, 2, true, 3, 0.5, 0xFF00FF, false)\n"
        "SetGeometrie(true, 2.0, 0.05, true, true, true, false)\n"
        "SetDebugStates(true, true, true, 0.3)\n"
        "SetPhysics(30.0, 1.5)\n"
        "SetControls(87, 83, 65, 68, 81, 69, 0.2, 0.002, false)\n";
    auto file = VirtualFile::openMemory("engine.ini", text.data(), text.size());
    EXPECT_TRUE(SettingsScript::runEngineScriptFrom(s, *file));
    EXPECT_TRUE(log.lines().empty()) << log.all();

    Settings want = defaults();
    want.fullscreen = true, want.screenwidth = 1280, want.screenheight = 1024, want.colorbits = 32;
    want.depthbits = 24, want.stencilbits = 8, want.letterbox = false, want.vsync = false;
    want.nearplane = 0.5f, want.farplane = 2500.0f, want.openangle = 75.0f;
    want.clearbackground = false, want.fogging = false, want.backgroundcolor = 0x102030;
    want.fogcolor = 0x405060, want.fogintensity = 0.25f;
    want.texturebits = 16, want.texturereduction = 2, want.texturecompression = true, want.texturefilter = 3;
    want.mipmapbias = 0.5f, want.colorkey = 0xFF00FF, want.texturesharing = false;
    want.trianglestrips = true, want.lodbias = 2.0f, want.terrainbias = 0.05f, want.compiledarrays = true;
    want.vertexbuffers = true, want.displaylists = true, want.shadows = false;
    want.wireframe = false, want.closevolume = true, want.pntesselation = 0;  // SetGeometrie's side effects
    want.stats = true, want.boundaryboxes = true, want.nodes = true, want.jointsize = 0.3f;
    want.animspeed = 30.0f, want.gravity = 1.5f;
    want.keyforward = 87, want.keybackward = 83, want.keyleft = 65, want.keyright = 68, want.keyup = 81;
    want.keydown = 69, want.movespeed = 0.2f, want.mousespeed = 0.002f, want.invertmouse = false;
    EXPECT_EQ(describe(s), describe(want));
}

TEST(SettingsScriptTest, AppliesScriptsAsWritten) {
    struct Case {
        const char* what;
        std::string text;
        bool compiles;
        void (*change)(Settings&);
        const char* logged;  // a line expected in the log, or null for none
    };
    // The syntax-error case applies the first SetPhysics, stops at the bracketed line and never
    // reaches the second SetPhysics. In the missing-parameter case nothing changes: the short
    // SetDebugStates is not partly applied and the SetPhysics after it never runs. Filters 7 and
    // -1 log the fallback and leave the defaults as they are, while 0, the bottom of the range, is
    // kept. The colours are stored as int, so 0xFF000000 keeps its top bit and 0xFFFFFFFF becomes
    // -1.
    const Case cases[] = {
        {"empty script keeps the defaults", "", true, [](Settings&) {}, nullptr},
        {"later SetScreenMode wins",
         "SetScreenMode(true, 640, 480, 16, 16, 0, true, true)\n"
         "SetScreenMode(false, 1024, 768, 32, 32, 8, false, true)\n",
         true,
         [](Settings& s) {
             s.screenwidth = 1024, s.screenheight = 768, s.colorbits = 32, s.depthbits = 32, s.stencilbits = 8;
             s.letterbox = false;
         },
         nullptr},
        {"commands before a syntax error apply",
         "SetPhysics(50.0, 3.0)\n[Controls]\nsetControls(1, 2, 3, 4, 5, 6, 1.0, 1.0, true)\nSetPhysics(1.0, 1.0)\n",
         false, [](Settings& s) { s.animspeed = 50.0f, s.gravity = 3.0f; }, "txt_SyntaxError [2]"},
        {"a missing parameter stops the script", "SetDebugStates(true, true, true)\nSetPhysics(1.0, 1.0)\n", false,
         [](Settings&) {}, "txt_WrongParams [0]"},
        {"texture filter outside the mode table", "SetTextureProperties(32, 0, false, 7, -0.8, 0x00FF00, true)\n",
         true, [](Settings&) {}, "Texture filter 7 is not a mode from 0 to 5; using 4"},
        {"negative texture filter", "SetTextureProperties(32, 0, false, -1, -0.8, 0x00FF00, true)\n", true,
         [](Settings&) {}, "Texture filter -1 is not a mode from 0 to 5; using 4"},
        {"texture filter 0 is a mode", "SetTextureProperties(32, 0, false, 0, -0.8, 0x00FF00, true)\n", true,
         [](Settings& s) { s.texturefilter = 0; }, nullptr},
        {"colours keep all 32 bits", "SetFogging(true, true, 0xFF000000, 0xFFFFFFFF, 1.0)\n", true,
         [](Settings& s) { s.backgroundcolor = static_cast<int>(0xFF000000u), s.fogcolor = -1; }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        bool compiled = false;
        const Settings s = run(c.text, &compiled);
        EXPECT_EQ(compiled, c.compiles);
        Settings want = defaults();
        c.change(want);
        EXPECT_EQ(describe(s), describe(want));
        if (c.logged) {
            // Exactly one line, so a case that logs the expected line and another one still fails.
            EXPECT_EQ(log.lines().size(), 1u) << log.all();
            EXPECT_TRUE(log.contains(c.logged)) << log.all();
        } else {
            EXPECT_TRUE(log.lines().empty()) << log.all();
        }
    }
}

// The committed engine.ini must compile without a log line and differ from the defaults only in
// the four fields set below.
TEST(SettingsScriptTest, RepositoryEngineIniCompilesToTheShowSettings) {
    std::ifstream in(HV_SOURCE_DIR "/data/scripts/engine.ini", std::ios::binary);
    ASSERT_TRUE(in) << "data/scripts/engine.ini missing";
    std::stringstream text;
    text << in.rdbuf();
    LogCapture log;
    bool compiled = false;
    const Settings s = run(text.str(), &compiled);
    EXPECT_TRUE(compiled);
    EXPECT_TRUE(log.lines().empty()) << log.all();
    // Windowed 800 x 600 with stencil bits for the shadows and a dusk fog
    // colour for the show's terrain; the rest as built in.
    Settings want = defaults();
    want.colorbits = 32, want.depthbits = 24, want.stencilbits = 8;
    want.fogcolor = 0x9E737F;
    EXPECT_EQ(describe(s), describe(want));
}

TEST(SettingsScriptTest, MissingScriptKeepsTheDefaults) {
    LogCapture log;
    Archive archive;
    Archive* previous = g_archive;
    // An empty archive takes the place of the global one so the lookup cannot find the file in a
    // packed copy. The previous archive is put back at the end so later tests see it. Only EXPECT
    // checks come before that, so the restore is always reached.
    g_archive = &archive;
    Settings s = defaults();
    // A missing script returns false, leaves every field at its default and logs the path it
    // looked for.
    EXPECT_FALSE(SettingsScript::runEngineScript(s, "no/such/engine.ini"));
    EXPECT_EQ(describe(s), describe(defaults()));
    EXPECT_TRUE(log.contains("txt_FilenotFound [no/such/engine.ini]")) << log.all();
    g_archive = previous;
}
