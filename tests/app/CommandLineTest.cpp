/*
 * Tests the command-line parser through a helper that puts a program name in front of the
 * arguments, where argv[0] sits, then checks the fields a parse fills in, or the exact message
 * error() gives when it refuses. Each case table runs every entry through a fresh CommandLine, so
 * nothing set by one case is seen by the next. The tests cover the object file name with and
 * without quotes and its length limit, the automation and rendering options, refused input, the
 * help switches and usage text, and the frame time that a video capture sets.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// args is taken by value, so adding the program name leaves the caller's list unchanged; data()
// points into args and into the caller's strings, which must stay alive for the whole call.
bool parse(CommandLine& cl, std::vector<const char*> args) {
    args.insert(args.begin(), "halvorine");
    return cl.parse(static_cast<int>(args.size()), args.data());
}

}  // namespace

TEST(CommandLine, PlainFormsAndQuotes) {
    struct Case {
        std::vector<const char*> args;
        const char* object;
    } cases[] = {
        {{}, ""},
        {{"model.fob"}, "model.fob"},
        {{"\"model.fob\""}, "model.fob"},
        {{"\"\""}, ""},
        {{"\"x"}, "\"x"},
    };
    // A surrounding pair of quotes is stripped, so "\"\"" gives an empty name, while a lone
    // leading quote as in "\"x" is kept as written; no case here sets startImmediately.
    for (const Case& c : cases) {
        CommandLine cl;
        ASSERT_TRUE(parse(cl, c.args));
        EXPECT_STREQ(cl.objectName, c.object);
        EXPECT_FALSE(cl.startImmediately);
    }
    // A name that fits is kept whole; a longer one is refused, never shortened into another file's name.
    CommandLine fits;
    // A name of exactly kMaxObjectName characters is accepted whole; the quoted name below has
    // kMaxObjectName + 1 characters once its quotes are stripped, and the parse fails.
    const std::string name(CommandLine::kMaxObjectName, 'o');
    ASSERT_TRUE(parse(fits, {name.c_str()}));
    EXPECT_EQ(std::string(fits.objectName), name);
    CommandLine tooLong;
    const std::string longer = "\"" + name + "x\"";
    EXPECT_FALSE(parse(tooLong, {longer.c_str()}));
}

TEST(CommandLine, AutomationOptions) {
    CommandLine cl;
    // All options come in one run, with the object name after them, so any option that swallowed
    // the wrong value would show up in the checks below.
    ASSERT_TRUE(parse(cl, {"--start", "--frame-ms", "40", "--frames", "12", "--capture", "out", "--capture-every",
                           "3", "--stats", "--time", "12.5", "--frame-log", "frames.csv", "scene.fob"}));
    EXPECT_STREQ(cl.frameLog, "frames.csv");
    EXPECT_FLOAT_EQ(cl.startSeconds, 12.5f);
    EXPECT_TRUE(cl.startImmediately);
    EXPECT_FLOAT_EQ(cl.fixedFrameMs, 40.0f);
    EXPECT_EQ(cl.frameLimit, 12);
    EXPECT_STREQ(cl.captureDir, "out");
    EXPECT_EQ(cl.captureEvery, 3);
    EXPECT_TRUE(cl.printStats);
    EXPECT_STREQ(cl.objectName, "scene.fob");
    // Options that were not given keep their false or zero defaults.
    EXPECT_FALSE(cl.skipLock);
    EXPECT_EQ(cl.screenWidth, 0);
    EXPECT_EQ(cl.anisotropy, 0.0f);
    EXPECT_FALSE(cl.edit);
    EXPECT_FALSE(cl.watchFiles);
    EXPECT_FALSE(cl.captureEditorText);

    // --edit works on the show as --watch does, with the transport keys on top.
    CommandLine edit;
    // --edit alone also sets watchFiles, as the next checks show.
    ASSERT_TRUE(parse(edit, {"--edit", "--capture-editor-text"}));
    EXPECT_TRUE(edit.edit);
    EXPECT_TRUE(edit.watchFiles);
    EXPECT_TRUE(edit.captureEditorText);

    CommandLine render;
    // "320x200" is split at the x into a width of 320 and a height of 200.
    ASSERT_TRUE(parse(render, {"--no-lock", "--size", "320x200", "--anisotropy", "8"}));
    EXPECT_FLOAT_EQ(render.anisotropy, 8.0f);
    EXPECT_TRUE(render.skipLock);
    EXPECT_EQ(render.screenWidth, 320);
    EXPECT_EQ(render.screenHeight, 200);
}

TEST(CommandLine, MalformedOptionsAreRefusedWithTheirMessage) {
    struct Case {
        std::vector<const char*> args;
        const char* message;
    } cases[] = {
        {{"--frames"}, "--frames needs a whole number"},
        {{"--frames", "x"}, "--frames needs a whole number"},
        {{"--frames", "-1"}, "--frames needs a whole number"},
        {{"--frames", "1.5"}, "--frames needs a whole number"},
        {{"--frame-ms", "fast"}, "--frame-ms needs a number of milliseconds"},
        {{"--capture"}, "--capture needs a directory"},
        {{"--capture-every", "0"}, "--capture-every needs a whole number from 1"},
        {{"--bogus"}, "unknown option --bogus"},
        {{"a.fob", "b.fob"}, "only one object file name may be given"},
        {{"--time"}, "--time needs a number of seconds"},
        {{"--time", "-2"}, "--time needs a number of seconds"},
        {{"--time", "soon"}, "--time needs a number of seconds"},
        {{"--size"}, "--size needs WIDTHxHEIGHT, each 1 to 16384"},
        {{"--size", "640"}, "--size needs WIDTHxHEIGHT, each 1 to 16384"},
        {{"--size", "0x480"}, "--size needs WIDTHxHEIGHT, each 1 to 16384"},
        {{"--size", "640x480x2"}, "--size needs WIDTHxHEIGHT, each 1 to 16384"},
        {{"--size", "640x-1"}, "--size needs WIDTHxHEIGHT, each 1 to 16384"},
        {{"--capture-video"}, "--capture-video needs a file name"},
        {{"--capture-video", ""}, "--capture-video needs a file name"},
        {{"--capture-video", "v.mp4", "--frame-ms", "0"}, "--capture-video needs a frame time of at least 0.001 ms"},
        {{"--frame-log"}, "--frame-log needs a file name"},
        {{"--anisotropy"}, "--anisotropy needs a number from 1 to 16"},
        {{"--anisotropy", "0"}, "--anisotropy needs a number from 1 to 16"},
        {{"--anisotropy", "32"}, "--anisotropy needs a number from 1 to 16"},
        {{"--frame-log", ""}, "--frame-log needs a file name"},
    };
    // Both the false return and the exact text are checked, and args[0] is printed so a failure
    // names its case.
    for (const Case& c : cases) {
        CommandLine cl;
        EXPECT_FALSE(parse(cl, c.args)) << c.args[0];
        EXPECT_STREQ(cl.error(), c.message) << c.args[0];
    }
    // A directory name one past the limit is refused, not shortened.
    const std::string longDir(CommandLine::kMaxPath + 1, 'd');
    CommandLine cl;
    EXPECT_FALSE(parse(cl, {"--capture", longDir.c_str()}));
    EXPECT_STREQ(cl.error(), "--capture needs a directory");
}

TEST(CommandLine, HelpAndItsUsageText) {
    for (const char* spelling : {"--help", "-h"}) {
        CommandLine cl;
        ASSERT_TRUE(parse(cl, {spelling}));
        EXPECT_TRUE(cl.showHelp) << spelling;
    }
    // Every option is listed, with its value where it takes one.
    const std::string usage = CommandLine::usage();
    // Each entry ends in a space or a newline so that it cannot match just the start of a longer
    // option: "  --capture " does not match inside "  --capture-every K ".
    for (const char* line : {"  --start ", "  --frame-ms MS ", "  --frames N ", "  --capture DIR ", "  --capture-every K ",
                             "  --capture-video FILE.mp4\n", "  --time SECONDS ", "  --stats ", "  --frame-log FILE.csv\n",
                             "  --edit ", "  --capture-editor-text\n", "  --help ",
                             "F3 shows or hides the frame-time graph", "  Page Down   to the next scene switch"}) {
        EXPECT_NE(usage.find(line), std::string::npos) << line;
    }
}

TEST(CommandLine, VideoRunsOnAFixedFrameTime) {
    struct Case {
        std::vector<const char*> args;
        float frameMs;
    } cases[] = {
        {{"--capture-video", "show.mp4"}, CommandLine::kVideoFrameMs},
        {{"--frame-ms", "33.3", "--capture-video", "show.mp4"}, 33.3f},
        {{"--capture-video", "show.mp4", "--frame-ms", "20"}, 20.0f},
        {{"--capture", "out"}, -1.0f},  // frames alone keep the timer
    };
    // --capture-video without --frame-ms gives kVideoFrameMs, and an explicit --frame-ms wins
    // whether it comes before or after it; --capture alone leaves fixedFrameMs at -1.
    for (const Case& c : cases) {
        CommandLine cl;
        ASSERT_TRUE(parse(cl, c.args)) << cl.error();
        EXPECT_FLOAT_EQ(cl.fixedFrameMs, c.frameMs);
    }
    CommandLine cl;
    // A name full of shell characters is stored exactly as given.
    ASSERT_TRUE(parse(cl, {"--capture-video", "-y; rm x.mp4"}));
    EXPECT_STREQ(cl.captureVideo, "-y; rm x.mp4");
}
