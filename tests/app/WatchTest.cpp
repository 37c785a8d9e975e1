// --watch on the committed show, played headless on a fixed frame time while
// a second thread saves files into its install once the first frames are
// captured: a rewritten object shows from the reload on, and each frame
// after it equals, byte for byte, the frame a fresh start of the edited show
// at that time shows; a script with a syntax error or an object that does not
// load leaves every frame as in an unedited run and logs the file (and the
// script's line), and the message shows over the frame only when the run asks
// for it in the captures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/CommandLine.h"
#include "app/Engine.h"
#include "app/ShowWatcher.h"
#include "support/GlTestContext.h"
#include "support/CapturedFrames.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSize = "96x72";
constexpr int kFrames = 120;      // 4.8 s of show at 40 ms: scene 0 throughout
constexpr int kEditAfterFrame = 3;

void installShow(const TempDir& dir) {
    fs::copy(HV_SOURCE_DIR "/data", dir.file("data"), fs::copy_options::recursive);
    fs::remove(dir.file("data/00101010.far"));
}

// Saves the way editors do: a new file renamed over the old one.
void saveByRename(const TempDir& dir, const std::string& name, const std::string& bytes) {
    dir.write(name + ".new~", bytes);
    fs::rename(dir.file(name + ".new~"), dir.file(name));
}

// Plays the show from dir's install; edit runs on a thread of its own once
// frame kEditAfterFrame of capture is written.
int playShow(const TempDir& dir, const std::string& capture, std::vector<const char*> extra,
             const std::function<void()>& edit = {}) {
    const fs::path previous = fs::current_path();
    ::setenv("HALVORINE_PATH", dir.path().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    std::vector<const char*> args = {"halvorine", "--start", "--no-lock", "--size",    kSize,
                                     "--frame-ms", "40",     "--capture", capture.c_str()};
    args.insert(args.end(), extra.begin(), extra.end());
    CommandLine commandLine;
    EXPECT_TRUE(commandLine.parse(static_cast<int>(args.size()), args.data())) << commandLine.error();
    std::thread editor;
    if (edit) {
        editor = std::thread([&] {
            const std::string trigger = capturedFrameName(capture, kEditAfterFrame);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!fs::exists(trigger) && std::chrono::steady_clock::now() < deadline) ::usleep(1000);
            edit();
        });
    }
    int status = -1;
    {
        Engine engine(commandLine);
        status = engine.run();
    }
    if (editor.joinable()) editor.join();
    fs::current_path(previous);
    ::unsetenv("HALVORINE_PATH");
    return status;
}

// The turn a reload placed the show at, from the log's last seek; -1 for none.
long reloadTurn(const std::string& log) {
    const size_t at = log.rfind("Reloaded ");
    if (at == std::string::npos) return -1;
    const size_t seek = log.rfind("Starting at turn ", at);
    if (seek == std::string::npos) return -1;
    return std::atol(log.c_str() + seek + std::strlen("Starting at turn "));
}

}  // namespace

// Each case starts from the committed show in a fresh install and its
// unedited run, which later runs are compared against.
class Watch : public testing::Test {
protected:
    void SetUp() override {
        installShow(dir);
        ASSERT_EQ(playShow(dir, unedited, {"--frames", count.c_str()}), 0);
        if (dir.read("errorlog.txt").find("No OpenGL context") != std::string::npos) {
            HV_SKIP_WITHOUT_GL("no OpenGL context for the engine");
        }
    }

    // Frame `frame` of the capture equals the one frame of a fresh start at its show time.
    void expectAFreshStartShows(const std::string& capture, int frame, const char* what) {
        const std::string fresh = dir.file("fresh" + std::to_string(frame));
        const std::string seconds = std::to_string(frame * 0.04);
        ASSERT_EQ(playShow(dir, fresh, {"--time", seconds.c_str(), "--frames", "1"}), 0);
        EXPECT_TRUE(readWholeFile(capturedFrameName(capture, frame)) == readWholeFile(capturedFrameName(fresh, 0)))
            << "frame " << frame << ": " << what << " differs from a fresh start at " << seconds << " s";
    }

    TempDir dir;
    const std::string unedited = dir.file("unedited");
    const std::string count = std::to_string(kFrames);
};

TEST_F(Watch, RewrittenObjectShowsAtTheSameShowTimeAsAFreshStart) {
    // Scene 0's object (its camera too) becomes the gallery while the show plays.
    const std::string gallery = dir.read("data/objects/gallery.fob");
    const std::string watched = dir.file("watched");
    ASSERT_EQ(playShow(dir, watched, {"--frames", count.c_str(), "--watch"},
                       [&] { saveByRename(dir, "data/objects/dusk.fob", gallery); }),
              0);
    const std::string log = dir.read("errorlog.txt");
    const long turn = reloadTurn(log);
    ASSERT_GT(turn, kEditAfterFrame) << "no reload within the run:\n" << log;
    ASSERT_LT(turn, kFrames - 2) << "the reload came too late to be seen";
    EXPECT_NE(log.find("(2 of 3 objects kept)"), std::string::npos) << "the unchanged objects were loaded again";

    // Before the reload the show is the unedited one; from it on, the edited one
    // as a fresh start at that time shows it.
    for (int i = 0; i < turn; ++i) {
        ASSERT_TRUE(readWholeFile(capturedFrameName(watched, i)) == readWholeFile(capturedFrameName(unedited, i))) << "frame " << i;
    }
    const int last = kFrames - 1;
    EXPECT_FALSE(readWholeFile(capturedFrameName(watched, last)) == readWholeFile(capturedFrameName(unedited, last))) << "the edit never showed";
    for (const int frame : {static_cast<int>(turn), last}) {
        expectAFreshStartShows(watched, frame, "the frame after the reload");
    }
}

TEST_F(Watch, RewrittenPictureIsRefilledInPlaceWithoutARebuild) {
    // The terrain under scene 0 takes the marble's pixels (same size) while the show plays.
    const std::string marble = dir.read("data/textures/marble.bmp");
    const std::string watched = dir.file("watched");
    ASSERT_EQ(playShow(dir, watched, {"--frames", count.c_str(), "--watch"},
                       [&] { saveByRename(dir, "data/textures/terrain_base.bmp", marble); }),
              0);
    const std::string log = dir.read("errorlog.txt");
    EXPECT_NE(log.find("Picture data/textures/terrain_base.bmp reloaded"), std::string::npos) << log;
    EXPECT_EQ(log.find("Reloaded "), std::string::npos) << "a picture rebuilt the show:\n" << log;

    const int last = kFrames - 1;
    EXPECT_FALSE(readWholeFile(capturedFrameName(watched, last)) == readWholeFile(capturedFrameName(unedited, last))) << "the edit never showed";
    expectAFreshStartShows(watched, last, "the refilled picture");
}

TEST_F(Watch, FailedReloadKeepsTheShowAndSaysWhereOnlyOverTheFrame) {
    // The fourth line names a command the script does not know (line 3: the
    // compiler counts from 0); the file is written in place.
    const std::string script = dir.read("data/scripts/scene.ini");
    const auto breakScript = [&] {
        dir.write("data/scripts/scene.ini", "; broken\n[Scene]\nSetObjectPath(\"data/objects/\")\nAddObjekt(0)\n");
    };
    const std::string watched = dir.file("watched");
    ASSERT_EQ(playShow(dir, watched, {"--frames", count.c_str(), "--watch"}, breakScript), 0);
    const std::string log = dir.read("errorlog.txt");
    EXPECT_NE(log.find("[E] Reload of data/scripts/scene.ini failed: Syntax error in line 3"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("Reloaded "), std::string::npos);
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_TRUE(readWholeFile(capturedFrameName(watched, i)) == readWholeFile(capturedFrameName(unedited, i))) << "frame " << i;
    }

    // An object that does not load: the show built beside is thrown away and
    // the objects it took over go back.
    dir.write("data/scripts/scene.ini", script);
    const std::string broken = dir.file("broken");
    ASSERT_EQ(playShow(dir, broken, {"--frames", count.c_str(), "--watch"},
                       [&] { saveByRename(dir, "data/objects/dusk.fob", "FOB but not an object"); }),
              0);
    const std::string brokenLog = dir.read("errorlog.txt");
    EXPECT_NE(brokenLog.find("[E] Reload of data/objects/dusk.fob failed: "), std::string::npos) << brokenLog;
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_TRUE(readWholeFile(capturedFrameName(broken, i)) == readWholeFile(capturedFrameName(unedited, i))) << "frame " << i;
    }
    fs::copy_file(HV_SOURCE_DIR "/data/objects/dusk.fob", dir.file("data/objects/dusk.fob"),
                  fs::copy_options::overwrite_existing);

    // Asked for, the message is in the captured frames once the reload failed.
    const std::string shown = dir.file("shown");
    ASSERT_EQ(playShow(dir, shown, {"--frames", count.c_str(), "--watch", "--capture-editor-text"}, breakScript), 0);
    const int last = kFrames - 1;
    EXPECT_TRUE(readWholeFile(capturedFrameName(shown, 0)) == readWholeFile(capturedFrameName(unedited, 0)));
    EXPECT_FALSE(readWholeFile(capturedFrameName(shown, last)) == readWholeFile(capturedFrameName(unedited, last)))
        << "the failure is not drawn over the frame";
}

TEST(ShowWatcher, ChangedFilesAreToldApartByPath) {
    using Kind = ShowWatcher::FileKind;
    const struct {
        const char* path;
        Kind kind;
    } cases[] = {
        {"data/scripts/scene.ini", Kind::kSceneScript},
        {"./data/scripts/specialfx.ini", Kind::kEffectsScript},
        {"data/scripts/engine.ini", Kind::kEngineScript},
        {"data/scripts/setup.ini", Kind::kSetupScript},
        {"data/scripts/other.ini", Kind::kIgnored},
        {"data/objects/walker.fob", Kind::kObject},
        {"data/objects/sub/Big.FOB", Kind::kObject},
        {"data/textures/sky_px.bmp", Kind::kPicture},
        {"data/textures/screen.fan", Kind::kPicture},
        {"data/menu/pointer.tga", Kind::kPicture},
        {"data/fonts/dejavu_sans_16.fnt", Kind::kFont},
        {"data/music/loop.ogg", Kind::kMusic},
        {"data/languages/language_eng.txt", Kind::kLanguage},
        {"data/textures/notes.txt", Kind::kIgnored},
        {"./00101010.far", Kind::kArchive},
        // What editors leave beside the files they save.
        {"data/objects/.walker.fob.swp", Kind::kIgnored},
        {"data/objects/walker.fob~", Kind::kIgnored},
        {"data/scripts/#scene.ini#", Kind::kIgnored},
        {"data/scripts/4913", Kind::kIgnored},
        {"data/objects.d/noextension", Kind::kIgnored},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShowWatcher::kindOf(c.path, "00101010.far"), c.kind) << c.path;
    }
    EXPECT_EQ(ShowWatcher::kindOf("00101010.far", nullptr), Kind::kIgnored);
}
