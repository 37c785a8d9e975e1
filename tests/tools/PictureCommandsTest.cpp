/*
 * Tests the picture command, which reads a TGA, BMP, animation or JPEG and writes its colours, and
 * optionally its alpha, as BMP files. Each test encodes its input with the fixture encoders into a
 * temporary folder, runs the command through the shared runner, and decodes the output again with
 * the engine's BMP reader to compare pixels. Exit status 1 means the run was refused or failed and
 * 2 means misuse. The log capture shows which message the command gave. The last two tests check
 * that a failed run leaves no partial or temporary output behind.
 */
#include "tools/PictureCommands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "render/PictureReader.h"
#include "resources/VirtualFile.h"
#include "support/CommandRunner.h"
#include "support/LogCapture.h"
#include "support/PictureFixtures.h"
#include "support/TempDir.h"

namespace {

// One runner is shared by every test here; each call passes the command function and its arguments
// and returns the exit status.
const CommandRunner run;

// Decodes a written BMP through the same in-memory file path the engine uses, so the test checks
// what the engine would see rather than the raw bytes.
Picture readBack(const TempDir& dir, const std::string& name) {
    const Bytes bytes = asBytes(dir.read(name));
    auto file = VirtualFile::openMemory(name.c_str(), bytes.data(), bytes.size());
    return readBmp(*file, 1, Picture::kMaxSide);
}

TEST(PictureCommand, WritesColoursAndAlphaAsBmps) {
    LogCapture log;
    TempDir dir;
    const TestImage image = makePattern(5, 3, true);
    // TGA image type 10 is run-length encoded truecolour; at depth 32 each pixel carries an alpha
    // byte, which makes the alpha output meaningful.
    dir.write("in.tga", asString(encodeTga(image, {.imageType = 10, .depth = 32})));
    std::string out;
    ASSERT_EQ(run(runPicture, {dir.file("in.tga"), dir.file("out.bmp"), "--alpha", dir.file("alpha.bmp")}, &out), 0)
        << log.all();
    // The summary line reports alpha 1 because the pattern was made with alpha; the FAN and JPEG
    // inputs below report alpha 0.
    EXPECT_NE(out.find(": 5 x 3, alpha 1"), std::string::npos) << out;
    const Picture colour = readBack(dir, "out.bmp");
    const Picture alpha = readBack(dir, "alpha.bmp");
    ASSERT_FALSE(colour.isEmpty());
    ASSERT_FALSE(alpha.isEmpty());
    // 15 is the pixel count of the 5 by 3 pattern.
    for (int i = 0; i < 15; ++i) {
        // The colour picture drops the alpha byte, so only the low 24 bits must survive.
        EXPECT_EQ(colour.pixels[i], image.pixels[i] & 0x00FFFFFFu) << i;
        const uint32_t a = image.pixels[i] >> 24;
        // Alpha is written as grey by copying it into all three channels, e.g. alpha 0x80 gives
        // 0x808080.
        EXPECT_EQ(alpha.pixels[i], a | a << 8 | a << 16) << i;
    }
}

TEST(PictureCommand, FramesOfAnAnimationAndJpeg) {
    LogCapture log;
    TempDir dir;
    const TestImage first = makePattern(4, 4, false, 3);
    const TestImage second = makePattern(4, 4, false, 7);
    dir.write("anim.fan", asString(encodeFan({encodeBmp(first), encodeBmp(second)}, 1, 12)));
    std::string out;
    ASSERT_EQ(run(runPicture, {dir.file("anim.fan"), dir.file("f1.bmp"), "--frame", "1"}, &out), 0) << log.all();
    EXPECT_NE(out.find(": 4 x 4, alpha 0"), std::string::npos) << out;
    const Picture frame = readBack(dir, "f1.bmp");
    ASSERT_FALSE(frame.isEmpty());
    // Frames count from zero, so frame 1 must equal the second encoded picture, pixel for pixel.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(frame.pixels[i], second.pixels[i]) << i;

    dir.write("photo.jpg", asString(encodeJpeg(makeGradient(16, 8), 3)));
    ASSERT_EQ(run(runPicture, {dir.file("photo.jpg"), dir.file("photo.bmp")}, &out), 0) << log.all();
    EXPECT_NE(out.find(": 16 x 8, alpha 0"), std::string::npos) << out;
}

TEST(PictureCommand, RefusalsAndUsageErrors) {
    TempDir dir;
    const Bytes good = encodeBmp(makePattern(2, 2, false));
    Bytes damaged = good;
    damaged[28] = 32;  // 32 bits per pixel
    dir.write("damaged.bmp", asString(damaged));
    dir.write("good.bmp", asString(good));
    dir.write("picture.png", asString(good));
    // The animation has a single frame, so asking for frame 1 below is past its end and fails with
    // status 1, not 2.
    dir.write("anim.fan", asString(encodeFan({good}, 1, 5)));
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        const char* logged;
    };
    const Case cases[] = {
        {"damaged", {dir.file("damaged.bmp"), dir.file("o.bmp")}, 1, "txt_WrongPictureDepth"},
        {"missing", {dir.file("missing.bmp"), dir.file("o.bmp")}, 1, "txt_FilenotFound"},
        {"unknown type", {dir.file("picture.png"), dir.file("o.bmp")}, 1, nullptr},
        {"frame past the end", {dir.file("anim.fan"), dir.file("o.bmp"), "--frame", "1"}, 1, nullptr},
        {"unwritable output", {dir.file("good.bmp"), dir.file("no/such/dir/o.bmp")}, 1, "Cannot write"},
        {"frame of a still", {dir.file("good.bmp"), dir.file("o.bmp"), "--frame", "0"}, 2, nullptr},
        {"frame not a number", {dir.file("anim.fan"), dir.file("o.bmp"), "--frame", "1x"}, 2, nullptr},
        {"negative frame", {dir.file("anim.fan"), dir.file("o.bmp"), "--frame", "-1"}, 2, nullptr},
        {"unknown option", {dir.file("good.bmp"), dir.file("o.bmp"), "--gamma"}, 2, nullptr},
        {"no output", {dir.file("good.bmp")}, 2, nullptr},
    };
    for (const Case& c : cases) {
        // A fresh capture per case keeps one case's messages from satisfying the next case's
        // check.
        LogCapture log;
        EXPECT_EQ(run(runPicture, c.args), c.status) << c.what;
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << c.what << "\n" << log.all();
        }
    }
}

// A run that cannot write every file leaves the earlier ones as they were
// and no temporaries: the alpha picture in a missing folder, or a folder
// where it goes (which stops root too).
TEST(PictureCommand, AFailedRunLeavesEarlierOutputAsItWas) {
    TempDir dir;
    dir.write("in.tga", asString(encodeTga(makePattern(4, 2, true), {.imageType = 2, .depth = 32})));
    // A non-empty folder named like an output file, so the alpha picture cannot be put in its
    // place.
    std::filesystem::create_directories(dir.file("folder.bmp/inside"));
    for (const char* alpha : {"no/such/dir/a.bmp", "folder.bmp"}) {
        dir.write("out.bmp", "earlier output");
        LogCapture log;
        EXPECT_EQ(run(runPicture, {dir.file("in.tga"), dir.file("out.bmp"), "--alpha", dir.file(alpha)}), 1) << alpha;
        EXPECT_EQ(dir.read("out.bmp"), "earlier output") << alpha;
        // The command's temporaries carry a .part suffix; neither may survive a failed run.
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.bmp.part"))) << alpha;
        EXPECT_FALSE(std::filesystem::exists(dir.file("folder.bmp.part"))) << alpha;
    }
    // The same run with a writable alpha file replaces both.
    EXPECT_EQ(run(runPicture, {dir.file("in.tga"), dir.file("out.bmp"), "--alpha", dir.file("a.bmp")}), 0);
    // Both files now start with the BMP signature, so the earlier text in out.bmp was replaced.
    EXPECT_EQ(dir.read("out.bmp").substr(0, 2), "BM");
    EXPECT_EQ(dir.read("a.bmp").substr(0, 2), "BM");
}

// A picture too large for the tool is refused with a line that gives its
// size and the limit, as an error the tool prints.
TEST(PictureCommand, ATooLargePictureIsRefusedWithItsSizeAndTheLimit) {
    TempDir dir;
    Bytes bmp = encodeBmp(makePattern(2, 1, false));
    bmp[18] = 0x20;  // width 20000 = 0x4E20
    bmp[19] = 0x4E;
    dir.write("wide.bmp", asString(bmp));
    LogCapture log;
    EXPECT_EQ(run(runPicture, {dir.file("wide.bmp"), dir.file("o.bmp")}), 1);
    bool said = false;
    for (const LogCapture::Line& line : log.lines()) {
        // 20000 exceeds the 16384 side limit, and the message must give both the size and the
        // limit.
        if (line.text.find("size 20000 x 1, where sides of 1 to 16384") == std::string::npos) continue;
        said = true;
        // The line must be logged with a problem severity, not as plain information.
        EXPECT_TRUE(isProblem(line.severity)) << line.text;
    }
    EXPECT_TRUE(said) << log.all();
    // A refused picture creates no output file at all.
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.bmp")));
}

}  // namespace
