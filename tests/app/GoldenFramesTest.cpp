// Golden frames: the engine plays the committed show headless at 640 x 480
// (the setup menu's smallest mode, which --start keeps) with a fixed frame time, and chosen frames are held against the reference
// pictures in tests/golden within a tolerance. A failing frame leaves a
// difference picture beside the test; HV_UPDATE_GOLDEN=1 (scripts/update-golden.sh)
// writes the references instead after an intended change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Engine.h"
#include "render/Picture.h"
#include "render/PictureReader.h"
#include "render/PictureWriter.h"
#include "resources/VirtualFile.h"
#include "support/GlTestContext.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kGoldenDir = HV_SOURCE_DIR "/tests/golden";
constexpr int kChannelTolerance = 12;       // a pixel differs when a channel is further off
constexpr double kDifferingShare = 0.005;   // at most this share of the pixels may differ
// Turns 0, 150, 300 and 450 at 40 ms: the first is the black start of the
// fade-in and is not kept; then scene 0 at 6 s, scene 1 at 12 s and scene 2
// at 18 s.
const char* const kFrames[] = {"frame00001.bmp", "frame00002.bmp", "frame00003.bmp"};

Picture readPicture(const std::string& name) {
    std::unique_ptr<VirtualFile> file = VirtualFile::openDisk(name.c_str(), true);
    return readBmp(*file, 1, Picture::kMaxSide);
}

int channelDifference(uint32_t a, uint32_t b) {
    int largest = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
        largest = std::max(largest, d);
    }
    return largest;
}

// Plays the show into dir/frames at 640 x 480 without vsync.
void playShow(const TempDir& dir) {
    fs::copy(HV_SOURCE_DIR "/data", dir.file("data"), fs::copy_options::recursive);
    fs::remove(dir.file("data/00101010.far"));
    dir.write("data/scripts/engine.ini",
              dir.read("data/scripts/engine.ini") + "\nSetScreenMode(false, 640, 480, 32, 24, 8, true, false)\n");
    const fs::path previous = fs::current_path();
    ::setenv("HALVORINE_PATH", dir.path().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    const std::string frames = dir.file("frames");
    std::vector<const char*> args = {"halvorine", "--start",         "--frame-ms", "40", "--frames",
                                     "451",       "--capture-every", "150",         "--capture", frames.c_str()};
    CommandLine commandLine;
    ASSERT_TRUE(commandLine.parse(static_cast<int>(args.size()), args.data()));
    {
        Engine engine(commandLine);
        EXPECT_EQ(engine.run(), 0);
    }
    fs::current_path(previous);
    ::unsetenv("HALVORINE_PATH");
}

}  // namespace

TEST(GoldenFrames, TheShowMatchesItsReferenceFrames) {
    TempDir dir;
    playShow(dir);
    if (dir.read("errorlog.txt").find("No OpenGL context") != std::string::npos) {
        HV_SKIP_WITHOUT_GL("no OpenGL context for the engine");
    }
    const bool update = std::getenv("HV_UPDATE_GOLDEN") && std::string(std::getenv("HV_UPDATE_GOLDEN")) == "1";
    for (const char* frame : kFrames) {
        const std::string captured = dir.file(std::string("frames/") + frame);
        const std::string reference = std::string(kGoldenDir) + "/" + frame;
        ASSERT_TRUE(fs::exists(captured)) << frame;
        if (update) {
            fs::copy_file(captured, reference, fs::copy_options::overwrite_existing);
            continue;
        }
        const Picture actual = readPicture(captured);
        const Picture expected = readPicture(reference);
        ASSERT_FALSE(expected.isEmpty()) << reference << " is missing: run scripts/update-golden.sh";
        ASSERT_EQ(actual.width, expected.width) << frame;
        ASSERT_EQ(actual.height, expected.height) << frame;
        const size_t count = static_cast<size_t>(actual.pixelCount());
        std::vector<uint32_t> difference(count);
        size_t differing = 0;
        int largest = 0;
        for (size_t i = 0; i < count; ++i) {
            const int d = channelDifference(actual.pixels[i], expected.pixels[i]);
            largest = std::max(largest, d);
            const uint32_t grey = static_cast<uint32_t>(std::min(255, d * 4));
            difference[i] = d > kChannelTolerance ? 0x0000FF : grey | grey << 8 | grey << 16;
            differing += d > kChannelTolerance;
        }
        const double share = static_cast<double>(differing) / static_cast<double>(count);
        if (share > kDifferingShare) {
            const std::string diffName = fs::absolute(std::string("golden-diff-") + frame).string();
            writeBmp(diffName.c_str(), difference.data(), actual.width, actual.height, 1);
            fs::copy_file(captured, "golden-actual-" + std::string(frame), fs::copy_options::overwrite_existing);
            ADD_FAILURE() << frame << ": " << share * 100.0 << " % of the pixels differ by more than "
                          << kChannelTolerance << " (largest " << largest << "); difference (red: beyond the "
                          << "tolerance) in " << diffName << ", the frame beside it; refresh the references with "
                          << "scripts/update-golden.sh after an intended change";
        }
    }
}
