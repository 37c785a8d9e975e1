// menu-images: the setup menu's pictures in data/menu are what the command
// writes, and the engine's reader sees their transparent and opaque parts.
#include "tools/MenuImageCommands.h"

#include <gtest/gtest.h>

#include <string>

#include "render/PictureReader.h"
#include "resources/VirtualFile.h"
#include "support/CommandRunner.h"
#include "support/LogCapture.h"
#include "support/PictureFixtures.h"
#include "support/TempDir.h"

namespace {

const CommandRunner run;
constexpr uint32_t kKey = 0x0000FF00;  // pure green, the menu's colour key

Picture readBack(const TempDir& dir, const std::string& name) {
    const Bytes bytes = asBytes(dir.read(name));
    auto file = VirtualFile::openMemory(name.c_str(), bytes.data(), bytes.size());
    return readBmp(*file, 1, Picture::kMaxSide);
}

const char* const kImages[] = {"button_hover.bmp",    "button_off.bmp",     "button_on.bmp",  "field.bmp",
                               "panel_large.bmp",     "panel_small.bmp",    "pointer.bmp",    "radio_hover_off.bmp",
                               "radio_hover_on.bmp",  "radio_off.bmp",      "radio_on.bmp"};

}  // namespace

TEST(MenuImageCommands, WritesTheCommittedMenuPictures) {
    LogCapture log;
    TempDir dir;
    std::string out;
    ASSERT_EQ(run(runMenuImages, {dir.file("menu")}, &out), 0) << log.all();
    EXPECT_EQ(out, "menu images written to " + dir.file("menu") + "\n");
    for (const char* name : kImages) {
        const std::string written = dir.read(std::string("menu/") + name);
        EXPECT_FALSE(written.empty()) << name;
        EXPECT_EQ(written, dir.read(std::string(HV_SOURCE_DIR "/data/menu/") + name)) << name;
    }
}

// A button reacts only where its picture is not the colour key: the round
// pictures and the pointer have transparent corners and an opaque middle.
TEST(MenuImageCommands, RoundPicturesAreTransparentAroundTheirMiddle) {
    LogCapture log;
    TempDir dir;
    ASSERT_EQ(run(runMenuImages, {dir.path()}), 0) << log.all();
    for (const char* name : {"radio_off.bmp", "radio_on.bmp", "radio_hover_off.bmp", "radio_hover_on.bmp"}) {
        const Picture p = readBack(dir, name);
        ASSERT_FALSE(p.isEmpty()) << name;
        const auto at = [&p](int x, int y) { return p.pixels[static_cast<size_t>(y) * p.width + x] & 0x00FFFFFFu; };
        EXPECT_EQ(at(0, 0), kKey) << name;
        EXPECT_EQ(at(p.width - 1, p.height - 1), kKey) << name;
        EXPECT_NE(at(p.width / 2, p.height / 2), kKey) << name;
    }
    const Picture pointer = readBack(dir, "pointer.bmp");
    ASSERT_FALSE(pointer.isEmpty());
    const auto at = [&pointer](int x, int y) {
        return pointer.pixels[static_cast<size_t>(y) * pointer.width + x] & 0x00FFFFFFu;
    };
    EXPECT_NE(at(0, 0), kKey);                                   // the tip, where it points
    EXPECT_EQ(at(pointer.width - 1, 0), kKey);                   // beside it, nothing
}

TEST(MenuImageCommands, AFolderThatCannotBeMadeIsSaid) {
    LogCapture log;
    TempDir dir;
    dir.write("taken", "a file where the folder would go");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(runMenuImages, {dir.file("taken")}), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot write the menu images into " + dir.file("taken")), std::string::npos) << err;
}
