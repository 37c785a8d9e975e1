// Seeking: a run started with --time on a fixed frame time shows, byte for
// byte, the frames that a run from the start shows from that time on. The
// committed show is played headless once from the start and then from
// several times in every scene: inside the flares' scene, on a switch, among
// the walker's sparks, just after a switch, in the last fade and after the
// show's return to its first scene (shown a second time).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Engine.h"
#include "support/GlTestContext.h"
#include "support/CapturedFrames.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSize = "96x72";
constexpr int kFramesPerSeek = 3;

struct SeekPoint {
    const char* seconds;
    int firstTurn;  // the turn of the run from the start that the seek's first frame is
};
const SeekPoint kSeekPoints[] = {
    {"3", 75}, {"8", 200}, {"12.2", 305}, {"16.03", 401}, {"20", 500}, {"23.6", 590}, {"24.4", 610},
};

// Plays the show from dir's install with the given extra options.
int playShow(const TempDir& dir, std::vector<const char*> extra) {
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

}  // namespace

TEST(Seeking, EveryFrameEqualsTheRunFromTheStart) {
    TempDir dir;
    fs::copy(HV_SOURCE_DIR "/data", dir.file("data"), fs::copy_options::recursive);
    fs::remove(dir.file("data/00101010.far"));
    const std::string whole = dir.file("whole");
    const std::string wholeFrames = std::to_string(kSeekPoints[std::size(kSeekPoints) - 1].firstTurn + kFramesPerSeek);
    ASSERT_EQ(playShow(dir, {"--frames", wholeFrames.c_str(), "--capture", whole.c_str()}), 0);
    if (dir.read("errorlog.txt").find("No OpenGL context") != std::string::npos) {
        HV_SKIP_WITHOUT_GL("no OpenGL context for the engine");
    }
    const std::string count = std::to_string(kFramesPerSeek);
    for (const SeekPoint& point : kSeekPoints) {
        const std::string part = dir.file(std::string("from") + point.seconds);
        ASSERT_EQ(playShow(dir, {"--time", point.seconds, "--frames", count.c_str(), "--capture", part.c_str()}), 0);
        for (int i = 0; i < kFramesPerSeek; ++i) {
            const std::string seeked = capturedFrameName(part, i);
            const std::string reference = capturedFrameName(whole, point.firstTurn + i);
            ASSERT_TRUE(fs::exists(seeked)) << seeked;
            EXPECT_TRUE(readWholeFile(seeked) == readWholeFile(reference))
                << "--time " << point.seconds << ": frame " << i << " differs from turn " << point.firstTurn + i
                << " of the run from the start";
        }
    }
}
