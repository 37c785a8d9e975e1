#include "platform/VideoPipe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "support/TempDir.h"

TEST(VideoPipe, FindsOnlyAnExecutableFileInAnAbsolutePathEntry) {
    TempDir dir;
    namespace fs = std::filesystem;
    dir.write("plain/ffmpeg", "not executable");
    fs::create_directories(dir.file("folder/ffmpeg"));  // a directory of that name
    dir.write("tool/ffmpeg", "#!/bin/sh\n");
    fs::permissions(dir.file("tool/ffmpeg"), fs::perms::owner_all);
    const std::string tool = dir.file("tool");
    struct Case {
        std::string path;
        std::string found;
    };
    const Case cases[] = {
        {dir.file("plain") + ":" + dir.file("folder") + "::" + tool, tool + "/ffmpeg"},
        {dir.file("plain"), ""},
        {"", ""},
        {":" + dir.file("nothing-here"), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(VideoPipe::findProgram("ffmpeg", c.path.c_str()), c.found) << c.path;

    // A relative entry would find the program by the working directory.
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    EXPECT_EQ(VideoPipe::findProgram("ffmpeg", "tool:."), "");
    fs::current_path(previous);
}

TEST(VideoPipe, FrameRateIsAReducedFractionOfTheFrameTime) {
    struct Case {
        double frameMs;
        int every;
        int64_t numerator;
        int64_t denominator;
    };
    const Case cases[] = {{40.0, 1, 25, 1}, {40.0, 2, 25, 2}, {33.3, 1, 10000, 333}, {1000.0 / 60.0, 1, 1000000, 16667},
                          {0.001, 1, 1000000, 1}};
    for (const Case& c : cases) {
        int64_t n = 0;
        int64_t d = 0;
        ASSERT_TRUE(VideoPipe::frameRateOf(c.frameMs, c.every, &n, &d)) << c.frameMs;
        EXPECT_EQ(n, c.numerator) << c.frameMs;
        EXPECT_EQ(d, c.denominator) << c.frameMs;
    }
    int64_t n = 0;
    int64_t d = 0;
    EXPECT_FALSE(VideoPipe::frameRateOf(0.0, 1, &n, &d));
    EXPECT_FALSE(VideoPipe::frameRateOf(0.0004, 1, &n, &d));
}

// The encoded frames wait beside the output in its own format, so the second
// run can copy them; a dot in a directory or a leading one is no extension.
TEST(VideoPipe, TemporaryVideoKeepsTheOutputsExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/v/show.mp4", "/v/show.mp4.video.mp4"},
        {"/v/show.final.webm", "/v/show.final.webm.video.webm"},
        {"/v.d/show", "/v.d/show.video.mkv"},
        {"/v/.mp4", "/v/.mp4.video.mkv"},
        {"/v/show.", "/v/show..video.mkv"},
        {"show.mkv", "show.mkv.video.mkv"},
    };
    for (const auto& [output, temporary] : cases) {
        EXPECT_EQ(VideoPipe::videoFileFor(output), temporary) << output;
        // The second run's output takes the same shape.
        std::string partial = temporary;
        partial.replace(partial.rfind(".video."), 7, ".part.");
        EXPECT_EQ(VideoPipe::partialFileFor(output), partial) << output;
    }
}
