#include "app/Engine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "motion/AnimCurve.h"
#include "platform/InstanceLock.h"
#include "tools/FobWriter.h"
#include "platform/VideoPipe.h"
#include "platform/VirtualInput.h"
#include "support/ArchiveBytes.h"
#include "support/GlTestContext.h"
#include "support/PictureFixtures.h"
#include "support/TempDir.h"
#include "support/WavFixtures.h"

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

    // --no-lock runs beside it, and leaves the other's lock in place.
    EXPECT_EQ(engine.run({"--no-lock", "--frames", "1"}), 0);
    EXPECT_NE(dir.read("errorlog.txt").find("Menu loop ends after 1 frames"), std::string::npos);
    EXPECT_TRUE(first.isAcquired());
    InstanceLock third("Halvorine-Engine");
    EXPECT_TRUE(third.isHeldElsewhere());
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
    // A show without objects clears to the background colour, byte / 256 per
    // channel (blue, green, red in the file); the cinema bars at the top and
    // bottom rows are black.
    const auto byte = [&](size_t pixel, size_t i) { return static_cast<unsigned char>(bmp[54 + pixel * 3 + i]); };
    for (const size_t pixel : {size_t{300 * 800 + 5}, size_t{300 * 800 + 400}, size_t{300 * 800 + 795}}) {
        EXPECT_NEAR(byte(pixel, 0), 0xA0 * 255 / 256, 1) << "pixel " << pixel;
        EXPECT_NEAR(byte(pixel, 1), 0x60 * 255 / 256, 1) << "pixel " << pixel;
        EXPECT_NEAR(byte(pixel, 2), 0x20 * 255 / 256, 1) << "pixel " << pixel;
    }
    for (const size_t pixel : {size_t{0}, size_t{600 * 800 - 1}}) {
        for (size_t i = 0; i < 3; ++i) EXPECT_LE(byte(pixel, i), 1) << "bar pixel " << pixel;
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
    // The archive is optional: its absence is a message, not an error.
    EXPECT_NE(log.find("[M] No archive 00101010.far"), std::string::npos) << log;
    EXPECT_EQ(log.find("[E] File not found: 00101010.far"), std::string::npos) << log;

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

// --watch in the menu: a saved setup.ini rebuilds the menu while it shows; a
// faulty one keeps the menu and says so. A helper thread saves the files as
// editors do and ends the menu with Escape once the log shows both.
TEST(Engine, WatchReloadsTheSetupMenuWhileItShows) {
    TempDir dir;
    const char* menu = "AddRadioGroup(1010, 0)\nAddButton(1011, 2, 1010)\n";
    dir.write("data/scripts/setup.ini", menu);
    const auto waitFor = [&](const char* line) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (dir.read("errorlog.txt").find(line) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            ::usleep(2000);
        }
    };
    const auto save = [&](const std::string& text) {
        dir.write("data/scripts/setup.ini.new~", text);
        std::filesystem::rename(dir.file("data/scripts/setup.ini.new~"), dir.file("data/scripts/setup.ini"));
    };
    std::thread editor([&] {
        waitFor("Menu loop begins");
        save("NoSuchCommand(1)\n");
        waitFor("Reload of data/scripts/setup.ini failed");
        save(std::string(menu) + "AddButton(1012, 2, 1010)\n");
        waitFor("Reloaded data/scripts/setup.ini");
        VirtualInput::instance().setKey(kVkEscape, true);
    });
    EngineRun engine(dir);
    EXPECT_EQ(engine.run({"--watch", "--frames", "100000"}), 0);
    editor.join();
    VirtualInput::instance().releaseAllKeys();
    const std::string log = dir.read("errorlog.txt");
    if (log.find("No OpenGL context") != std::string::npos) HV_SKIP_WITHOUT_GL("no OpenGL context for the engine");
    const size_t failed = log.find("Reload of data/scripts/setup.ini failed; the menu stays as it was");
    ASSERT_NE(failed, std::string::npos) << log;
    EXPECT_NE(log.find("Reloaded data/scripts/setup.ini", failed), std::string::npos) << log;
    EXPECT_EQ(log.find("after 100000 frames"), std::string::npos) << log;
}

// An install directory the engine cannot write (a system-wide install): the
// log and the menu screenshots go to the user's state folder, said once on
// standard error. Root writes anywhere, so there the install directory holds
// a folder named errorlog.txt; others get a read-only install directory.
TEST(Engine, WritesToTheUsersStateFolderWhenTheInstallDirectoryCannotBeWritten) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("install"));
    const bool root = ::geteuid() == 0;
    if (root) {
        std::filesystem::create_directories(dir.file("install/errorlog.txt"));
    } else {
        ::chmod(dir.file("install").c_str(), 0555);
    }
    ::setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);
    {
        TempDir unused;
        EngineRun engine(unused);
        ::setenv("HALVORINE_PATH", dir.file("install").c_str(), 1);
        VirtualInput& keys = VirtualInput::instance();
        keys.setKey(kVkF1, true);
        keys.setKey(kVkEscape, true);
        testing::internal::CaptureStderr();
        EXPECT_EQ(engine.run({"--frames", "100000"}), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        keys.releaseAllKeys();
        const std::string state = dir.file("state/halvorine");
        const std::string said = "errorlog.txt cannot be created in the install directory (" +
                                 std::string(root ? "Is a directory" : "Permission denied") +
                                 "); writing it and the screenshots to " + state;
        EXPECT_NE(err.find(said), std::string::npos) << err;
        EXPECT_EQ(err.find(said), err.rfind(said)) << err;
        const std::string log = dir.read("state/halvorine/errorlog.txt");
        EXPECT_NE(log.find("Writing the log and screenshots to " + state), std::string::npos) << log;
        EXPECT_NE(log.find("Menu loop ends"), std::string::npos) << log;
        EXPECT_TRUE(std::filesystem::exists(state + "/screenshots/menushot0.bmp")) << log;
        EXPECT_FALSE(std::filesystem::exists(dir.file("install/screenshots")));
    }
    ::chmod(dir.file("install").c_str(), 0755);
    ::unsetenv("XDG_STATE_HOME");
}

// Without a language file the run says so once and logs messages by their
// identifiers, with no error per message.
TEST(Engine, AMissingLanguageFileIsOneLine) {
    TempDir dir;
    EngineRun engine(dir);
    testing::internal::CaptureStderr();
    EXPECT_EQ(engine.run({"--start", "--frames", "1"}), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("the language file data/languages/language_eng.txt cannot be read (No such file or directory)"),
              std::string::npos) << err;
    const std::string log = dir.read("errorlog.txt");
    EXPECT_EQ(log.find("not found!!!"), std::string::npos) << log;
    EXPECT_NE(log.find("[E] The language file data/languages/language_eng.txt cannot be read"), std::string::npos);
    EXPECT_NE(log.find("txt_CompileScript [data/scripts/engine.ini]"), std::string::npos) << log;
}

// --capture makes missing parent folders; a capture that can save nothing
// says so on standard error at once and ends the run with status 1. A file
// where a folder is expected fails for root too.
TEST(Engine, ACaptureThatCannotSaveSaysSoAndExitsWithStatusOne) {
    TempDir dir;
    dir.write("blocker", "a file where a folder is expected");
    EngineRun engine(dir);
    const std::string deep = dir.file("a/b/c");
    EXPECT_EQ(engine.run({"--start", "--frames", "1", "--capture", deep.c_str()}), 0);
    if (dir.read("errorlog.txt").find("No OpenGL context") != std::string::npos) {
        HV_SKIP_WITHOUT_GL("no OpenGL context for the engine");
    }
    EXPECT_TRUE(std::filesystem::exists(deep + "/frame00000.bmp"));
    EXPECT_TRUE(std::filesystem::exists(deep + "/audio.wav"));

    const std::string blocked = dir.file("blocker/frames");
    testing::internal::CaptureStderr();
    EXPECT_EQ(engine.run({"--start", "--frames", "3", "--capture", blocked.c_str()}), Engine::kExitCaptureFailed);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string said = blocked + ": the capture directory cannot be made (Not a directory)";
    EXPECT_NE(err.find(said), std::string::npos) << err;
    EXPECT_EQ(err.find(said), err.rfind(said)) << err;
    EXPECT_NE(dir.read("errorlog.txt").find("Capture directory " + blocked + " cannot be made"), std::string::npos);

    // Frames that cannot be written into an existing folder: a folder in
    // place of the first frame's file.
    std::filesystem::create_directories(dir.file("taken/frame00000.bmp"));
    const std::string taken = dir.file("taken");
    testing::internal::CaptureStderr();
    EXPECT_EQ(engine.run({"--start", "--frames", "1", "--capture", taken.c_str()}), Engine::kExitCaptureFailed);
    const std::string frameErr = testing::internal::GetCapturedStderr();
    EXPECT_NE(frameErr.find(taken + ": a frame cannot be saved (Is a directory)"), std::string::npos) << frameErr;
}

// The menu's Start and Quit buttons clicked with the mouse. The pointer
// starts at the top-left corner of the menu screen, where the script puts the
// button to click; the other one lies far from it. Without a click the menu
// runs to its frame limit.
TEST(Engine, ClickingStartPlaysTheShowAndClickingQuitEndsTheRun) {
    struct Case {
        const char* what;
        int clicked;  // the button under the pointer
        bool press;
        bool sceneRuns;
        bool menuRunsOut;
    };
    const Case cases[] = {{"Start clicked", 1050, true, true, false},
                          {"Quit clicked", 1051, true, false, false},
                          {"Start under the pointer, no click", 1050, false, false, true}};
    const TestImage solid{16, 16, std::vector<uint32_t>(256, rgba(90, 120, 170, 255))};
    VirtualInput& keys = VirtualInput::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("data/menu/solid.bmp", asString(encodeBmp(solid)));
        const int other = c.clicked == 1050 ? 1051 : 1050;
        const std::string script = "SetSpritePath(\"data/menu\")\n"
                                   "AddButton(" + std::to_string(c.clicked) + ", 0, -1)\n"
                                   "SetButtonGadgets(" + std::to_string(c.clicked) +
                                   ", \"solid.bmp\", \"solid.bmp\", \"solid.bmp\", \"solid.bmp\", 0, 0, 0, 0)\n"
                                   "AddButton(" + std::to_string(other) + ", 0, -1)\n"
                                   "SetButtonGadgets(" + std::to_string(other) +
                                   ", \"solid.bmp\", \"solid.bmp\", \"solid.bmp\", \"solid.bmp\", 600, 500, 0, 0)\n";
        dir.write("data/scripts/setup.ini", script);
        EngineRun engine(dir);
        if (c.press) keys.setKey(kVkLeftButton, true);
        EXPECT_EQ(engine.run({"--frames", c.menuRunsOut ? "20" : "1000", "--frame-ms", "10"}), 0);
        keys.releaseAllKeys();
        const std::string log = dir.read("errorlog.txt");
        if (log.find("No OpenGL context") != std::string::npos) HV_SKIP_WITHOUT_GL("no OpenGL context for the engine");
        SCOPED_TRACE(log);
        EXPECT_EQ(log.find("Scene loop begins") != std::string::npos, c.sceneRuns);
        EXPECT_EQ(log.find("Menu loop ends after 20 frames") != std::string::npos, c.menuRunsOut);
        EXPECT_EQ(log.find("Menu loop ends after 1000 frames"), std::string::npos);
    }
}

namespace {

// A show of two camera objects whose background colours fill the frame,
// switching to scene 1 at 0.2 s after a fade, in a 160 x 120 window.
void writeShow(const TempDir& dir) {
    auto cameraObject = [](float r, float g, float b) {
        FobFile f;
        FobNode n;
        n.name = "holder";
        n.curves.push_back({kChannelTranslateZ, 4, 4, {{0, 0, 0, 0}, {10, 5, 0, 0}}});
        f.nodes.push_back(n);
        FobCamera c;
        c.name = "cam";
        c.background = {r, g, b};
        f.cameras.push_back(c);
        const std::vector<uint8_t> bytes = FobWriter::write(f);
        return std::string(bytes.begin(), bytes.end());
    };
    dir.write("data/scripts/engine.ini", "SetScreenMode(false, 160, 120, 32, 24, 8, false, true)\n");
    dir.write("data/objects/first.fob", cameraObject(0.7f, 0.2f, 0.1f));
    dir.write("data/objects/second.fob", cameraObject(0.1f, 0.3f, 0.7f));
    dir.write("data/objects/viewer.fob", cameraObject(0.1f, 0.7f, 0.1f));
    dir.write("data/scripts/scene.ini",
              "SetObjectPath(\"data/objects/\")\n"
              "AddObject(0, \"first.fob\", 0.0)\n"
              "AddObject(1, \"second.fob\", 0.0)\n"
              "AddSceneSwitch(1, 0.2, 0.1, 0.1)\n");
}

uint32_t centrePixel(const std::string& bmp) {
    const size_t at = 54 + (60 * 160 + 80) * 3;
    return static_cast<uint32_t>(static_cast<uint8_t>(bmp[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bmp[at + 1])) << 8 | static_cast<uint8_t>(bmp[at]);
}

// Whether every channel of two 0xRRGGBB colours is within 3.
bool near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 3) return false;
    }
    return true;
}

}  // namespace

TEST(Engine, PlaysTheScriptedShowTheSameWayEveryRun) {
    TempDir dir;
    writeShow(dir);
    EngineRun engine(dir);
    std::vector<std::string> runs[2];
    for (int r = 0; r < 2; ++r) {
        const std::string frames = dir.file("frames" + std::to_string(r));
        EXPECT_EQ(engine.run({"--start", "--frames", "8", "--frame-ms", "40", "--capture", frames.c_str()}), 0);
        for (int k = 0; k < 8; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame%05d.bmp", k);
            runs[r].push_back(dir.read("frames" + std::to_string(r) + name));
        }
    }
    EXPECT_EQ(runs[0], runs[1]);  // bit for bit
    const std::string log = dir.read("errorlog.txt");
    EXPECT_NE(log.find("data/objects/first.fob"), std::string::npos) << log;
    // Scene 0's colour first, black at the switch (frame 5: 200 ms), then scene 1's colour coming back.
    EXPECT_PRED2(near, centrePixel(runs[0][0]), 0xB2331Au);
    EXPECT_PRED2(near, centrePixel(runs[0][5]), 0x000000u);
    EXPECT_PRED2(near, centrePixel(runs[0][7]), 0x143D8Eu);  // 80 ms into a 100 ms fade-in: 0.8 of it

    // --time starts in scene 1, past its fade.
    const std::string later = dir.file("later");
    EXPECT_EQ(engine.run({"--start", "--frames", "1", "--time", "0.5", "--capture", later.c_str()}), 0);
    EXPECT_PRED2(near, centrePixel(dir.read("later/frame00000.bmp")), 0x1A4CB2u);
}

// A seek to the start of a show without a switch at 0 shows its first scene
// again, as a fresh start does: started in scene 1 with Home held, whichever
// turn sees the key.
TEST(Engine, EditSeekToTheStartShowsTheFirstSceneAgain) {
    TempDir dir;
    writeShow(dir);
    EngineRun engine(dir);
    const std::string fresh = dir.file("fresh");
    EXPECT_EQ(engine.run({"--start", "--frames", "1", "--frame-ms", "40", "--capture", fresh.c_str()}), 0);
    if (dir.read("errorlog.txt").find("No OpenGL context") != std::string::npos) {
        HV_SKIP_WITHOUT_GL("no OpenGL context for the engine");
    }
    const std::string edited = dir.file("edited");
    const std::string log = dir.file("edit.csv");
    VirtualInput::instance().setKey(kVkHome, true);
    EXPECT_EQ(engine.run({"--start", "--edit", "--time", "0.5", "--frame-ms", "40", "--frames", "200", "--capture",
                          edited.c_str(), "--frame-log", log.c_str()}),
              0);
    VirtualInput::instance().releaseAllKeys();
    std::istringstream rows(dir.read("edit.csv"));
    std::string row;
    int frame = -1;
    for (int i = -1; std::getline(rows, row); ++i) {
        // loop, frame, show time, ...
        if (row.rfind("Scene,", 0) == 0 && row.find(",0.000,", row.find(',', 6)) == row.find(',', 6)) {
            frame = i;
            break;
        }
    }
    ASSERT_GT(frame, 0) << "Home was not seen";
    char name[32];
    std::snprintf(name, sizeof name, "/frame%05d.bmp", frame);
    EXPECT_PRED2(near, centrePixel(dir.read(std::string("edited") + name)), 0xB2331Au);
    EXPECT_TRUE(dir.read(std::string("edited") + name) == dir.read("fresh/frame00000.bmp"));
}

TEST(Engine, ObjectViewerShowsTheNamedObjectOnly) {
    TempDir dir;
    writeShow(dir);
    EngineRun engine(dir);
    const std::string frames = dir.file("frames");
    EXPECT_EQ(engine.run({"--start", "--frames", "1", "--capture", frames.c_str(), "\"data/objects/viewer.fob\""}), 0);
    const std::string log = dir.read("errorlog.txt");
    EXPECT_NE(log.find("data/objects/viewer.fob"), std::string::npos) << log;
    EXPECT_EQ(log.find("first.fob"), std::string::npos) << log;  // the script's objects only move the progress bar
    EXPECT_PRED2(near, centrePixel(dir.read("frames/frame00000.bmp")), 0x1AB21Au);  // through the object's own camera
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

namespace {

// A show of one camera object and a marker music: 1 s of 22050 Hz mono
// (the mixer converts it to 44.1 kHz stereo), silent but for a loud block at
// 0.5 s, started at 100 ms of the music and not looped, so the block sounds
// 400 ms into the show.
void writeMusicShow(const TempDir& dir, bool withMusic) {
    writeShow(dir);
    std::vector<int16_t> marker(22050, 0);
    for (size_t i = 11025; i < 11025 + 1102; ++i) marker[i] = 20000;
    dir.write("data/music/marker.wav", makeWavBytes(22050, 1, marker));
    dir.write("data/scripts/scene.ini", std::string("SetObjectPath(\"data/objects/\")\n"
                                                    "AddObject(0, \"first.fob\", 0.0)\n") +
                                            (withMusic ? "AddMusic(\"data/music/marker.wav\", 100.0, false)\n" : ""));
}

constexpr long kMarkerFrame = 17640;  // 400 ms at 44.1 kHz

long framesOf(int frames, float frameMs) { return std::lround(frames * static_cast<double>(frameMs) * 44.1); }

// PATH with dir first, restored when the test ends.
class PathPrefix {
public:
    explicit PathPrefix(const std::string& dir) : previous(std::getenv("PATH") ? std::getenv("PATH") : "") {
        ::setenv("PATH", (dir + ":" + previous).c_str(), 1);
    }
    ~PathPrefix() { ::setenv("PATH", previous.c_str(), 1); }

private:
    std::string previous;
};

// A stand-in for ffmpeg in its two runs, which records each run's arguments
// one a line. The first (raw frames on standard input) copies its input into
// the file its last argument names; the second writes the bytes of its "-i"
// inputs one after the other into its output, so the output's size shows
// what both took. FAKE_FFMPEG_STATUS makes the first run exit at once with
// that status, reading nothing; FAKE_FFMPEG_MUX_STATUS the second, after
// writing a few bytes of its output.
void writeFakeFfmpeg(const TempDir& dir) {
    dir.write("bin/ffmpeg",
              "#!/bin/sh\n"
              "here=$(dirname \"$0\")\n"
              "for last; do :; done\n"
              "out=${last#file:}\n"
              "case \" $* \" in\n"
              "*\" rawvideo \"*)\n"
              "  printf '%s\\n' \"$@\" > \"$here/encode.args\"\n"
              "  if [ -n \"$FAKE_FFMPEG_STATUS\" ]; then exit \"$FAKE_FFMPEG_STATUS\"; fi\n"
              "  cat > \"$out\" ;;\n"
              "*)\n"
              "  printf '%s\\n' \"$@\" > \"$here/mux.args\"\n"
              "  if [ -n \"$FAKE_FFMPEG_MUX_STATUS\" ]; then echo half > \"$out\"; exit \"$FAKE_FFMPEG_MUX_STATUS\"; fi\n"
              "  : > \"$out\"\n"
              "  previous=\n"
              "  for a; do\n"
              "    if [ \"$previous\" = -i ]; then cat \"${a#file:}\" >> \"$out\" || exit 9; fi\n"
              "    previous=$a\n"
              "  done ;;\n"
              "esac\n");
    std::filesystem::permissions(dir.file("bin/ffmpeg"), std::filesystem::perms::owner_all);
}

}  // namespace

// Two runs, each with one input on a pipe at most: the frames go to the
// first, the second takes the encoded video and the show's part of the WAV.
TEST(Engine, PipesFramesToFfmpegThenAddsTheSoundWithoutAShell) {
    struct Case {
        const char* what;
        const char* frameMs;
        const char* every;
        int frames;
        const char* rate;
        int videoFrames;
        bool captureFrames;  // else the WAV is a temporary beside the video
    };
    const Case cases[] = {
        {"40 ms", "40", "1", 5, "25/1", 5, true},
        {"33.3 ms, every 2nd, no --capture", "33.3", "2", 5, "5000/333", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeMusicShow(dir, true);
        writeFakeFfmpeg(dir);
        PathPrefix path(dir.file("bin"));
        EngineRun engine(dir);
        // A name a shell would run a command from.
        const std::string video = dir.file("show; touch pwned $(touch pwned2).mp4");
        const std::string encoded = video + ".video.mp4";
        const std::string frames = dir.file("frames");
        const std::string wavFile = c.captureFrames ? frames + "/audio.wav" : video + ".audio.wav";
        const std::string frameCount = std::to_string(c.frames);
        std::vector<const char*> args = {"--start",         "--frames", frameCount.c_str(), "--frame-ms",   c.frameMs,
                                         "--capture-every", c.every,    "--capture-video",  video.c_str()};
        if (c.captureFrames) args.insert(args.end(), {"--capture", frames.c_str()});
        testing::internal::CaptureStderr();
        const int status = engine.run(args);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string log = dir.read("errorlog.txt");
        if (log.find("No OpenGL context") != std::string::npos) HV_SKIP_WITHOUT_GL("no OpenGL context for the engine");
        EXPECT_EQ(status, 0) << err << log;
        EXPECT_FALSE(std::filesystem::exists(dir.file("pwned")) || std::filesystem::exists(dir.file("pwned2")));

        const std::string encode = dir.read("bin/encode.args");
        EXPECT_NE(encode.find("\n-video_size\n160x120\n"), std::string::npos) << encode;
        EXPECT_NE(encode.find(std::string("\n-framerate\n") + c.rate + "\n"), std::string::npos) << encode;
        EXPECT_NE(encode.find("\n-i\npipe:0\n"), std::string::npos) << encode;
        EXPECT_NE(encode.find("\nfile:" + encoded + "\n"), std::string::npos) << encode;

        // The show's samples: all of the WAV but the menu's turns before it
        // (none with --start).
        const long showFrames = framesOf(c.frames, std::strtof(c.frameMs, nullptr));
        long wavFrames = showFrames;
        if (c.captureFrames) wavFrames = static_cast<long>(readWav(dir.read("frames/audio.wav")).frameCount());
        const std::string mux = dir.read("bin/mux.args");
        // A video of every 2nd turn of 5 lasts 6 turns: the sound is padded to it.
        const long videoSamples = framesOf(c.videoFrames * std::atoi(c.every), std::strtof(c.frameMs, nullptr));
        const std::string trim = "atrim=start_sample=" + std::to_string(wavFrames - showFrames) +
                                 ":end_sample=" + std::to_string(wavFrames) + ",asetpts=PTS-STARTPTS" +
                                 (videoSamples > showFrames ? ",apad=whole_len=" + std::to_string(videoSamples) : "");
        for (const std::string& part : {"\n-i\nfile:" + encoded + "\n-i\nfile:" + wavFile + "\n", "\n" + trim + "\n",
                                        "\n-c:v\ncopy\nfile:" + VideoPipe::partialFileFor(video) + "\n"}) {
            EXPECT_NE(mux.find(part), std::string::npos) << part << "\n" << mux;
        }
        // The output took every frame and the complete WAV; the temporaries are gone.
        EXPECT_EQ(static_cast<long>(std::filesystem::file_size(video)),
                  c.videoFrames * 160L * 120L * 3L + 44 + wavFrames * 4)
            << log;
        EXPECT_FALSE(std::filesystem::exists(encoded));
        EXPECT_EQ(std::filesystem::exists(wavFile), c.captureFrames);
        EXPECT_NE(log.find(std::to_string(c.videoFrames) + " frames written"), std::string::npos) << log;
    }
}

namespace {

// The standard output of a command line (test files only, single-quoted names).
std::string outputOf(const std::string& command) {
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return text;
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    ::pclose(pipe);
    return text;
}

}  // namespace

// The real ffmpeg, when installed: the capture ends (it used to wait forever
// on a program that reads one input before the other), and the video's
// streams last the show's time, with the sound in step with the show.
TEST(Engine, WritesAVideoWithSoundThroughTheInstalledFfmpeg) {
    const char* path = std::getenv("PATH");
    if (VideoPipe::findProgram("ffmpeg", path ? path : "").empty() ||
        VideoPipe::findProgram("ffprobe", path ? path : "").empty()) {
        // scripts/install-deps.sh installs them, so CI runs this test.
        if (isGlRequired()) FAIL() << "ffmpeg and ffprobe are not installed (required under CI)";
        GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    }
    struct Case {
        const char* what;
        int every;
        bool captureFrames;
    };
    const Case cases[] = {{"every frame", 1, true},
                          {"every 2nd frame", 2, true},
                          {"every 4th frame: the video outlasts the show", 4, true},
                          {"no --capture", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeMusicShow(dir, true);
        EngineRun engine(dir);
        const std::string video = dir.file("show.mp4");
        const std::string frames = dir.file("frames");
        const std::string every = std::to_string(c.every);
        std::vector<const char*> args = {"--start",         "--frames",    "30", "--frame-ms", "40",
                                         "--capture-every", every.c_str(), "--capture-video", video.c_str()};
        if (c.captureFrames) args.insert(args.end(), {"--capture", frames.c_str()});
        const int status = engine.run(args);
        const std::string log = dir.read("errorlog.txt");
        if (log.find("No OpenGL context") != std::string::npos) HV_SKIP_WITHOUT_GL("no OpenGL context for the engine");
        ASSERT_EQ(status, 0) << log;

        // One video and one audio stream of 30 x 40 ms, within a video frame.
        const std::string streams = outputOf("ffprobe -v error -show_entries stream=codec_type,duration -of csv=p=0 '" +
                                             video + "'");
        double videoSeconds = -1.0;
        double audioSeconds = -1.0;
        std::istringstream lines(streams);
        for (std::string line; std::getline(lines, line);) {
            const size_t comma = line.find(',');
            if (comma == std::string::npos) continue;
            const double seconds = std::strtod(line.c_str() + comma + 1, nullptr);
            if (line.compare(0, comma, "video") == 0) videoSeconds = seconds;
            if (line.compare(0, comma, "audio") == 0) audioSeconds = seconds;
        }
        // 30 turns of 40 ms, the video in whole steps of `every` turns; the
        // sound as long as the video, within one block of the audio codec.
        const double videoLength = 0.04 * c.every * ((30 + c.every - 1) / c.every);
        EXPECT_NEAR(videoSeconds, videoLength, 0.04 * c.every) << streams;
        EXPECT_NEAR(audioSeconds, videoSeconds, 0.03) << streams;

        // The marker sounds 400 ms into the show.
        const std::string decoded = dir.file("decoded.wav");
        outputOf("ffmpeg -v error -nostdin -i '" + video + "' -map 0:a:0 -c:a pcm_s16le -fflags +bitexact '" +
                 decoded + "'");
        const WavContents sound = readWav(dir.read("decoded.wav"));
        ASSERT_TRUE(sound.valid) << log;
        EXPECT_NEAR(firstLoudFrame(sound, 10000), kMarkerFrame, 441);  // 10 ms of the lossy encoding's smear

        for (const char* name : {"show.mp4.video.mp4", "show.mp4.audio.wav"}) {
            EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
        }
    }
}

TEST(Engine, SaysWhenFfmpegIsMissingOrFails) {
    struct Case {
        const char* what;
        bool fake;
        const char* failingRun;  // the fake's variable that makes a run fail with status 3
        bool frames;
        int status;
        const char* said;
    };
    const Case cases[] = {
        {"missing, frames go on", false, nullptr, true, Engine::kExitVideoFailed, "apt-get install ffmpeg"},
        {"missing, nothing else to do", false, nullptr, false, Engine::kExitRefused, "The run is refused"},
        {"encoding fails", true, "FAKE_FFMPEG_STATUS", true, Engine::kExitVideoFailed,
         "ffmpeg failed with exit status 3 while encoding the frames"},
        {"adding the sound fails", true, "FAKE_FFMPEG_MUX_STATUS", false, Engine::kExitVideoFailed,
         "ffmpeg failed with exit status 3 while writing the video with its sound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeMusicShow(dir, true);
        if (c.fake) writeFakeFfmpeg(dir);
        std::filesystem::create_directories(dir.file("bin"));
        // Only the test's bin: ffmpeg is missing unless faked.
        const std::string previous = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", c.fake ? (dir.file("bin") + ":" + previous).c_str() : dir.file("bin").c_str(), 1);
        if (c.failingRun) ::setenv(c.failingRun, "3", 1);
        EngineRun engine(dir);
        const std::string frames = dir.file("frames");
        const std::string video = dir.file("show.mp4");
        dir.write("show.mp4", "an earlier video");
        std::vector<const char*> args = {"--start", "--frames", "30", "--frame-ms", "40", "--capture-video",
                                         video.c_str()};
        if (c.frames) {
            args.push_back("--capture");
            args.push_back(frames.c_str());
        }
        testing::internal::CaptureStderr();
        const int status = engine.run(args);
        const std::string err = testing::internal::GetCapturedStderr();
        ::setenv("PATH", previous.c_str(), 1);
        if (c.failingRun) ::unsetenv(c.failingRun);
        const std::string log = dir.read("errorlog.txt");
        if (c.fake && log.find("No OpenGL context") != std::string::npos) continue;
        EXPECT_EQ(status, c.status) << err << log;
        EXPECT_NE(log.find(c.said), std::string::npos) << log;
        if (!c.fake) {
            EXPECT_NE(err.find("needs ffmpeg, which is not installed (not found on PATH); install it with "
                               "`apt-get install ffmpeg`"),
                      std::string::npos)
                << err;
        } else {
            EXPECT_NE(err.find("halvorine: ffmpeg failed"), std::string::npos) << err;
            // The failed run left the earlier video as it was, and no temporary.
            EXPECT_EQ(dir.read("show.mp4"), "an earlier video");
            for (const char* name : {"show.mp4.video.mp4", "show.mp4.part.mp4", "show.mp4.audio.wav"}) {
                EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
            }
        }
        EXPECT_EQ(log.find("Menu loop begins") != std::string::npos, c.status != Engine::kExitRefused) << log;
        if (c.frames) {
            EXPECT_EQ(static_cast<long>(readWav(dir.read("frames/audio.wav")).frameCount()), framesOf(30, 40.0f));
        }
    }
}

TEST(Engine, WritesTheFrameLogOfBothLoopsOrRefusesTheRun) {
    TempDir dir;
    EngineRun engine(dir);
    // A relative name is the caller's, not the install directory's.
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::filesystem::create_directory("logs");
    EXPECT_EQ(engine.run({"--frames", "2", "--frame-ms", "40", "--frame-log", "logs/frames.csv"}), 0);
    std::filesystem::current_path(here);
    std::istringstream rows(dir.read("logs/frames.csv"));
    std::string line;
    ASSERT_TRUE(std::getline(rows, line));
    EXPECT_EQ(line.rfind("loop,frame,show_ms,frame_ms,update_ms,", 0), 0u) << line;
    // The menu's two turns (the menu loop shows no show time of its own: 0, then 40 ms per turn).
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(std::getline(rows, line));
        char prefix[64];
        std::snprintf(prefix, sizeof prefix, "Menu,%d,%.3f,", frame, 40.0 * frame);
        EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
        // The steps add up to the frame time (each rounded to a microsecond).
        std::vector<double> fields;
        std::istringstream cells(line.substr(line.find(',', line.find(',') + 1) + 1));
        for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(std::stod(cell));
        ASSERT_EQ(fields.size(), 3u + FrameProfile::kStepCount);
        double steps = 0.0;
        for (size_t i = 2; i + 1 < fields.size(); ++i) steps += fields[i];
        EXPECT_NEAR(steps, fields[1], 0.01) << line;
        EXPECT_EQ(fields.back(), -1.0) << "no scene in the menu: " << line;
    }
    EXPECT_FALSE(std::getline(rows, line)) << line;

    testing::internal::CaptureStderr();
    const std::string unwritable = dir.file("no/such/dir/frames.csv");
    EXPECT_EQ(engine.run({"--frames", "1", "--frame-log", unwritable.c_str()}), Engine::kExitRefused);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot write the frame log"), std::string::npos);
}
