#include "app/Engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/InstanceLock.h"
#include "platform/VirtualInput.h"
#include "support/ArchiveBytes.h"
#include "support/GlTestContext.h"
#include "support/TempDir.h"

namespace {

// Runs the engine with its install directory and lock in a temporary folder,
// then returns to the test's working directory.
class EngineRun {
public:
    explicit EngineRun(const TempDir& dir) : previous(std::filesystem::current_path()) {
        ::setenv("HALVORINE_PATH", dir.path().c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    }
    ~EngineRun() {
        std::filesystem::current_path(previous);
        ::unsetenv("HALVORINE_PATH");
    }
    int run(std::vector<const char*> args) {
        args.insert(args.begin(), "halvorine");
        CommandLine cl;
        EXPECT_TRUE(cl.parse(static_cast<int>(args.size()), args.data()));
        Engine engine(cl);
        return engine.run();
    }

private:
    std::filesystem::path previous;
};

}  // namespace

TEST(Engine, StartsUpRunsBothLoopsAndShutsDownInOrder) {
    TempDir dir;
    EngineRun engine(dir);
    EXPECT_EQ(engine.run({"--start", "--frames", "3", "--frame-ms", "10"}), 0);
    const std::string log = dir.read("errorlog.txt");
    const char* steps[] = {"Halvorine-Engine starting", "Install directory", "Menu loop begins",
                           "Menu loop ends", "Scene loop begins", "Scene loop ends after 3 frames",
                           "Halvorine-Engine stopped"};
    size_t at = 0;
    for (const char* step : steps) {
        size_t found = log.find(step, at);
        ASSERT_NE(found, std::string::npos) << step << "\n" << log;
        at = found;
    }
}

TEST(Engine, MenuOnlyRunEndsAtTheFrameLimit) {
    TempDir dir;
    EngineRun engine(dir);
    EXPECT_EQ(engine.run({"--frames", "2"}), 0);
    const std::string log = dir.read("errorlog.txt");
    EXPECT_NE(log.find("Menu loop ends after 2 frames"), std::string::npos) << log;
    EXPECT_EQ(log.find("Scene loop begins"), std::string::npos) << log;
}

TEST(Engine, SecondInstanceReturnsAtOnceAndCreatesNothing) {
    TempDir dir;
    EngineRun engine(dir);
    InstanceLock first("Halvorine-Engine");
    ASSERT_TRUE(first.isAcquired());
    EXPECT_EQ(engine.run({"--start", "--frames", "100"}), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("errorlog.txt")));
}

TEST(Engine, StartsWithoutALockFileWhenNoneCanBeMade) {
    TempDir dir;
    EngineRun engine(dir);
    ::setenv("XDG_RUNTIME_DIR", dir.file("no/such/dir").c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(engine.run({"--frames", "1"}), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot lock " + dir.file("no/such/dir/Halvorine-Engine.lock")), std::string::npos) << err;
    const std::string log = dir.read("errorlog.txt");
    EXPECT_NE(log.find("Menu loop ends after 1 frames"), std::string::npos) << log;
}

TEST(Engine, CapturesNumberedFrames) {
    TempDir dir;
    // 32-bit colour, so the background colour 0x2060A0 reads back exactly.
    dir.write("data/scripts/engine.ini",
              "SetScreenMode(false, 800, 600, 32, 16, 0, true, true)\n"
              "SetFogging(true, true, 0x2060A0, 0x808080, 1.0)\n");
    EngineRun engine(dir);
    std::string frames = dir.file("frames");
    EXPECT_EQ(engine.run({"--start", "--frames", "4", "--capture", frames.c_str(), "--capture-every", "2"}), 0);
    if (dir.read("errorlog.txt").find("No OpenGL context") != std::string::npos) {
        HV_SKIP_WITHOUT_GL("no OpenGL context for the engine");
    }
    // Two menu turns are skipped by --start; the scene's turns 0 and 2 are saved.
    EXPECT_TRUE(std::filesystem::exists(frames + "/frame00000.bmp"));
    EXPECT_TRUE(std::filesystem::exists(frames + "/frame00001.bmp"));
    EXPECT_FALSE(std::filesystem::exists(frames + "/frame00002.bmp"));
    const std::string bmp = dir.read("frames/frame00000.bmp");
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    ASSERT_EQ(bmp.size(), 54u + 800u * 3u * 600u);
    // The scene's placeholder frame is the background colour, byte / 256 per
    // channel: blue, green, red in the file, at a corner and in the middle.
    for (const size_t pixel : {size_t{0}, size_t{300 * 800 + 400}, size_t{600 * 800 - 1}}) {
        const auto byte = [&](size_t i) { return static_cast<unsigned char>(bmp[54 + pixel * 3 + i]); };
        EXPECT_NEAR(byte(0), 0xA0 * 255 / 256, 1) << "pixel " << pixel;
        EXPECT_NEAR(byte(1), 0x60 * 255 / 256, 1) << "pixel " << pixel;
        EXPECT_NEAR(byte(2), 0x20 * 255 / 256, 1) << "pixel " << pixel;
    }
}

TEST(Engine, StartsWithTheSettingsOfEngineIni) {
    TempDir dir;
    dir.write("data/scripts/engine.ini", "; a smaller window\nSetScreenMode(false, 640, 480, 32, 24, 8, true, true)\n");
    EngineRun engine(dir);
    EXPECT_EQ(engine.run({"--start", "--frames", "1"}), 0);
    const std::string log = dir.read("errorlog.txt");
    EXPECT_NE(log.find("data/scripts/engine.ini"), std::string::npos) << log;
    EXPECT_NE(log.find("Display 640 x 480, 32-bit colour"), std::string::npos) << log;
}

TEST(Engine, OpensTheArchiveAfterTheLanguageTextsAndReadsScriptsFromIt) {
    TempDir dir;
    std::ifstream language(HV_SOURCE_DIR "/data/languages/language_eng.txt", std::ios::binary);
    dir.write("data/languages/language_eng.txt", std::string(std::istreambuf_iterator<char>(language), {}));
    EngineRun engine(dir);
    EXPECT_EQ(engine.run({"--frames", "1"}), 0);
    std::string log = dir.read("errorlog.txt");
    EXPECT_NE(log.find("[E] File not found: 00101010.far"), std::string::npos) << log;

    // engine.ini in the archive wins over the one on disk.
    dir.write("data/scripts/engine.ini", "SetScreenMode(false, 800, 600, 16, 16, 0, true, true)\n");
    ArchiveBytes archive;
    const int data = archive.addDirectory("data");
    const int scripts = archive.addDirectory("scripts");
    archive.linkChild(data, scripts);
    archive.linkChild(scripts, archive.addStoredFile("engine.ini",
                                                     "SetScreenMode(false, 640, 480, 32, 24, 8, true, true)\n"));
    dir.write("00101010.far", archive.build());
    EXPECT_EQ(engine.run({"--start", "--frames", "1"}), 0);
    log = dir.read("errorlog.txt");
    const size_t texts = log.find("language texts loaded");
    const size_t opened = log.find("Opening archive 00101010.far");
    const size_t menu = log.find("Menu loop begins");
    ASSERT_NE(opened, std::string::npos) << log;
    EXPECT_LT(texts, opened);
    EXPECT_LT(opened, menu);
    EXPECT_EQ(log.find("not added"), std::string::npos) << log;
    EXPECT_NE(log.find("Display 640 x 480, 32-bit colour"), std::string::npos) << log;
}

// The loops read Escape, Enter and F1 through the input device's polling
// threads. Keys held before the run show up at the device's first active
// poll; the frame limit only guards against a loop that never sees them.
TEST(Engine, LoopsReactToKeysThroughTheInputDevice) {
    struct Case {
        std::vector<int> keys;
        bool startAtOnce;
        bool sceneRuns;
        int screenshots;
    };
    const Case cases[] = {
        {{kVkEscape}, false, false, 0},          // Escape ends the menu, no show
        {{kVkReturn, kVkEscape}, false, true, 0},  // Enter starts the show, Escape ends it
        {{kVkEscape}, true, true, 0},            // Escape ends the show
        {{kVkF1, kVkEscape}, false, false, 1},   // F1 is seen once
    };
    VirtualInput& keys = VirtualInput::instance();
    for (const Case& c : cases) {
        TempDir dir;
        EngineRun engine(dir);
        for (int key : c.keys) keys.setKey(key, true);
        std::vector<const char*> args = {"--frames", "100000"};
        if (c.startAtOnce) args.push_back("--start");
        EXPECT_EQ(engine.run(args), 0);
        keys.releaseAllKeys();
        const std::string log = dir.read("errorlog.txt");
        SCOPED_TRACE(log);
        EXPECT_NE(log.find(c.sceneRuns ? "Scene loop ends" : "Menu loop ends"), std::string::npos);
        EXPECT_EQ(log.find("after 100000 frames"), std::string::npos);
        EXPECT_EQ(log.find("Scene loop begins") != std::string::npos, c.sceneRuns);
        // F1 writes one menu shot per press.
        EXPECT_EQ(std::filesystem::exists(dir.file("screenshots/menushot0.bmp")), c.screenshots == 1);
        EXPECT_FALSE(std::filesystem::exists(dir.file("screenshots/menushot1.bmp")));
    }
}

TEST(Engine, WritesTheMenuChoicesIntoTheSettingsBeforeTheScene) {
    TempDir dir;
    // engine.ini asks for 1024 x 768 in 16-bit colour (shadows stay on by
    // default); the menu's only resolution is 640 x 480.
    dir.write("data/scripts/engine.ini", "SetScreenMode(false, 1024, 768, 16, 16, 0, true, true)\n");
    dir.write("data/scripts/setup.ini",
              "AddRadioGroup(1010, 0)\nAddButton(1011, 2, 1010)\n"
              "AddRadioGroup(1020, 0)\nAddButton(1021, 2, 1020)\nAddButton(1022, 2, 1020)\n");
    EngineRun engine(dir);
    EXPECT_EQ(engine.run({"--start", "--frames", "1"}), 0);
    const std::string log = dir.read("errorlog.txt");
    if (log.find("No OpenGL context") != std::string::npos) HV_SKIP_WITHOUT_GL("no OpenGL context for the engine");
    // Shadows on preselect 1021, which writes 32-bit colour and 8 stencil bits back.
    EXPECT_NE(log.find("Display 640 x 480, 32-bit colour"), std::string::npos) << log;
    EXPECT_NE(log.find("8-bit stencil (headless)"), std::string::npos) << log;
}
