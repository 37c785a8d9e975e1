// Working on a show with --edit: the committed show played headless on a
// fixed frame time while a driver thread holds the transport keys, each until
// the frame log shows the engine has acted on it. Whatever turn a key is seen
// at, the captured frames must be those of plain runs: a pause and a step
// add exactly the frames of a run without them (and the same sound), a seek
// shows what a fresh --time start there shows, and without --edit the keys
// change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/CommandLine.h"
#include "app/Engine.h"
#include "app/ShowTransport.h"
#include "platform/InputDevice.h"
#include "platform/VirtualInput.h"
#include "support/GlTestContext.h"
#include "support/CapturedFrames.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSize = "96x72";
constexpr double kFrameMs = 40.0;

int countFrames(const std::string& dir) {
    int n = 0;
    while (fs::exists(capturedFrameName(dir, n))) ++n;
    return n;
}

// The show times of the scene loop's rows of a frame log, in order.
std::vector<double> sceneShowTimes(const std::string& csv) {
    std::vector<double> times;
    std::ifstream in(csv);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Scene,", 0) != 0) continue;
        std::istringstream row(line);
        std::string loop, frame, show;
        if (std::getline(row, loop, ',') && std::getline(row, frame, ',') && std::getline(row, show, ',')) {
            times.push_back(std::atof(show.c_str()));
        }
    }
    return times;
}

std::string secondsText(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", ms / 1000.0);
    return text;
}

class EditingTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(HV_SOURCE_DIR "/data", dir.file("data"), fs::copy_options::recursive);
        fs::remove(dir.file("data/00101010.far"));
        keys.releaseAllKeys();
    }
    void TearDown() override { keys.releaseAllKeys(); }

    // Plays the show with the given extra options.
    int play(std::vector<const char*> extra) {
        const fs::path previous = fs::current_path();
        ::setenv("HALVORINE_PATH", dir.path().c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
        std::vector<const char*> args = {"halvorine", "--start", "--no-lock", "--size", kSize, "--frame-ms", "40"};
        args.insert(args.end(), extra.begin(), extra.end());
        CommandLine commandLine;
        EXPECT_TRUE(commandLine.parse(static_cast<int>(args.size()), args.data())) << commandLine.error();
        int status = -1;
        {
            Engine engine(commandLine);
            status = engine.run();
        }
        fs::current_path(previous);
        ::unsetenv("HALVORINE_PATH");
        return status;
    }

    bool hasContext() const { return dir.read("errorlog.txt").find("No OpenGL context") == std::string::npos; }

    // A plain run of `frames` turns from the start, captured into dir/name.
    std::string playPlain(const char* name, int frames) {
        const std::string out = dir.file(name);
        const std::string count = std::to_string(frames);
        EXPECT_EQ(play({"--frames", count.c_str(), "--capture", out.c_str()}), 0);
        return out;
    }

    // One step of the driver: keys held until the frame log's show times
    // satisfy done (given the rows seen before the step began), then
    // released and left released for a few polls of the input device.
    struct KeyStep {
        std::vector<int> keys;
        std::function<bool(const std::vector<double>& rows, size_t startRow)> done;
    };

    // Plays the show with --edit (and extra) while the steps run, then Escape.
    void playWithKeys(const std::string& log, std::vector<const char*> extra, const std::vector<KeyStep>& steps) {
        std::thread driver([&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            for (const KeyStep& step : steps) {
                const size_t startRow = sceneShowTimes(log).size();
                for (int k : step.keys) keys.setKey(k, true);
                while (!step.done(sceneShowTimes(log), startRow) && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                for (int k : step.keys) keys.setKey(k, false);
                std::this_thread::sleep_for(std::chrono::milliseconds(4 * InputDevice::kKeyboardPeriodMs));
            }
            keys.setKey(kVkEscape, true);
        });
        std::vector<const char*> args = {"--edit", "--frames", "100000", "--frame-log", log.c_str()};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(play(args), 0);
        driver.join();
        keys.releaseAllKeys();
    }

    TempDir dir;
    VirtualInput& keys = VirtualInput::instance();
};

// The last n rows all show the same time.
bool holds(const std::vector<double>& rows, size_t n) {
    if (rows.size() < n) return false;
    for (size_t i = rows.size() - n; i < rows.size(); ++i) {
        if (rows[i] != rows.back()) return false;
    }
    return true;
}

}  // namespace

// Pause, one step, resume: the captured frames and sound are exactly those of
// a run without the keys, the held turns hold their show time in the frame
// log, and the step moved exactly one turn.
TEST_F(EditingTest, PauseAndStepCaptureWhatAPlainRunCaptures) {
    const std::string log = dir.file("edit.csv");
    const std::string edited = dir.file("edited");
    double pausedAt = -1.0;
    const std::vector<KeyStep> steps = {
        {{kVkSpace},
         [&](const std::vector<double>& rows, size_t) {
             if (!holds(rows, 4)) return false;
             pausedAt = rows.back();
             return true;
         }},
        {{kVkTab},
         [&](const std::vector<double>& rows, size_t) { return rows.back() > pausedAt && holds(rows, 4); }},
        {{kVkSpace},
         [&](const std::vector<double>& rows, size_t) { return rows.back() >= pausedAt + 5 * kFrameMs; }},
    };
    playWithKeys(log, {"--capture", edited.c_str()}, steps);
    if (!hasContext()) HV_SKIP_WITHOUT_GL("no OpenGL context for the engine");

    const std::vector<double> rows = sceneShowTimes(log);
    ASSERT_GE(pausedAt, 0.0) << "the pause was never seen";
    // Every row shows the previous row's time or one turn later; the held
    // rows (the pause, then after the step) are the only repeats.
    int repeats = 0;
    int moves = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
        const double d = rows[i] - rows[i - 1];
        EXPECT_TRUE(d == 0.0 || d == kFrameMs) << "row " << i << ": " << rows[i - 1] << " -> " << rows[i];
        (d == 0.0 ? repeats : moves) += 1;
    }
    EXPECT_GE(repeats, 6);
    const auto held = [&](double ms) { return std::count(rows.begin(), rows.end(), ms); };
    EXPECT_GE(held(pausedAt), 4);
    EXPECT_GE(held(pausedAt + kFrameMs), 4) << "the step did not move exactly one turn";

    // One captured frame per moment shown.
    const int captured = countFrames(edited);
    EXPECT_EQ(captured, moves + 1);
    ASSERT_GT(captured, 0);
    const std::string plain = playPlain("plain", captured);
    for (int i = 0; i < captured; ++i) {
        EXPECT_TRUE(readWholeFile(capturedFrameName(edited, i)) == readWholeFile(capturedFrameName(plain, i))) << "frame " << i << " differs";
    }
    EXPECT_TRUE(readWholeFile(edited + "/audio.wav") == readWholeFile(plain + "/audio.wav"))
        << "the sound is not that of the frames captured";
}

// Next switch, forward 10 s and the show's start: from each seek on, the
// frames are those of a fresh --time start at the time the frame log shows.
TEST_F(EditingTest, ASeekShowsWhatAFreshStartThereShows) {
    const std::string log = dir.file("edit.csv");
    const std::string edited = dir.file("edited");
    constexpr size_t kFramesAfter = 3;
    const auto landed = [](double target) {
        return [target](const std::vector<double>& rows, size_t startRow) {
            for (size_t i = startRow; i + kFramesAfter <= rows.size(); ++i) {
                if (target >= 0 ? rows[i] == target : rows[i] >= -target) return true;
            }
            return false;
        };
    };
    const std::vector<KeyStep> steps = {
        {{kVkPageDown}, landed(8000.0)},              // the next switch
        {{kVkShift, kVkPeriod}, landed(-18000.0)},    // 10 s on, among the third scene's sparks
        {{kVkHome}, landed(0.0)},                     // the show's start
    };
    playWithKeys(log, {"--capture", edited.c_str()}, steps);
    if (!hasContext()) HV_SKIP_WITHOUT_GL("no OpenGL context for the engine");

    // Nothing is paused, so row i is captured frame i; a seek is a row that
    // does not follow its predecessor by one turn.
    const std::vector<double> rows = sceneShowTimes(log);
    ASSERT_EQ(static_cast<size_t>(countFrames(edited)), rows.size());
    std::vector<size_t> seeks;
    for (size_t i = 1; i < rows.size(); ++i) {
        if (rows[i] - rows[i - 1] != kFrameMs) seeks.push_back(i);
    }
    ASSERT_EQ(seeks.size(), 3u) << "the three keys should each seek once";
    EXPECT_EQ(rows[seeks[0]], 8000.0);
    EXPECT_EQ(rows[seeks[1]], rows[seeks[1] - 1] + 10000.0);
    EXPECT_EQ(rows[seeks[2]], 0.0);
    for (size_t s : seeks) {
        const std::string time = secondsText(rows[s]);
        SCOPED_TRACE("seek to " + time + " s at frame " + std::to_string(s));
        const std::string fresh = dir.file("fresh" + time);
        const std::string count = std::to_string(kFramesAfter);
        ASSERT_EQ(play({"--time", time.c_str(), "--frames", count.c_str(), "--capture", fresh.c_str()}), 0);
        for (size_t i = 0; i < kFramesAfter; ++i) {
            EXPECT_TRUE(readWholeFile(capturedFrameName(edited, static_cast<int>(s + i))) ==
                        readWholeFile(capturedFrameName(fresh, static_cast<int>(i))))
                << "frame " << i << " after the seek differs from the fresh start's";
        }
    }
}

// Without --edit every transport key (with Shift) held from the start does
// nothing: the show runs on as a plain run, and no status line is drawn even
// where editor text would be captured. With --edit the status line shows,
// but only in the window unless --capture-editor-text asks for it.
TEST_F(EditingTest, KeysDoNothingWithoutEditAndTheStatusLineStaysOutOfCaptures) {
    constexpr int kFrames = 30;
    const std::string plain = playPlain("plain", kFrames);
    if (!hasContext()) HV_SKIP_WITHOUT_GL("no OpenGL context for the engine");

    keys.setKey(kVkLeftShift, true);
    for (int i = 0; i < ShowTransport::kBindingCount; ++i) keys.setKey(ShowTransport::kBindings[i].key, true);
    const std::string visitor = dir.file("visitor");
    const std::string log = dir.file("visitor.csv");
    const std::string count = std::to_string(kFrames);
    EXPECT_EQ(play({"--frames", count.c_str(), "--capture", visitor.c_str(), "--capture-editor-text", "--frame-log",
                    log.c_str()}),
              0);
    keys.releaseAllKeys();
    const std::vector<double> rows = sceneShowTimes(log);
    ASSERT_EQ(rows.size(), static_cast<size_t>(kFrames));
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], kFrameMs * static_cast<double>(i)) << "row " << i;
    ASSERT_EQ(countFrames(visitor), kFrames);
    for (int i = 0; i < kFrames; ++i) {
        EXPECT_TRUE(readWholeFile(capturedFrameName(visitor, i)) == readWholeFile(capturedFrameName(plain, i))) << "frame " << i;
    }

    struct Case {
        bool captureText;
        bool equalsPlain;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.captureText ? "--capture-editor-text" : "editor text kept out");
        const std::string out = dir.file(c.captureText ? "withText" : "withoutText");
        std::vector<const char*> args = {"--edit", "--frames", "3", "--capture", out.c_str()};
        if (c.captureText) args.push_back("--capture-editor-text");
        EXPECT_EQ(play(args), 0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(readWholeFile(capturedFrameName(out, i)) == readWholeFile(capturedFrameName(plain, i)), c.equalsPlain) << "frame " << i;
        }
    }
}
