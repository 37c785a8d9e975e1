// The setup menu: setup.ini building a page, radio groups, the hit mask, the
// push timer, the full lists and the input fields' keys (recorded GL, pointer
// and clicks injected into the page), and the menu's picture and screenshots
// read back from Mesa.
#include "menu/SetupMenu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gl/GlRecorder.h"
#include "overlay/Overlay.h"
#include "overlay/OverlayImage.h"
#include "platform/InputDevice.h"
#include "platform/VirtualInput.h"
#include "render/PictureReader.h"
#include "render/RenderContext.h"
#include "resources/VirtualFile.h"
#include "support/GlTestContext.h"
#include "support/FontFixtures.h"
#include "support/LogCapture.h"
#include "support/PictureFixtures.h"
#include "support/TempDir.h"

namespace {

// Side of the square menu screen in pixels, shared by the render context, overlay, input device
// and every menu built here; `at` divides by it, so pixel 24 becomes 24.5 / 64 ≈ 0.383.
constexpr int kScreen = 64;
constexpr uint32_t kKey = 0x0000FF00;  // pure green, the default colour key

// A 16 x 16 disc: colour-key corners around an opaque circle.
TestImage roundImage() {
    // The image starts as all colour key, and only pixels inside the disc are overwritten, which
    // leaves the key in the four corners.
    TestImage image{16, 16, std::vector<uint32_t>(256, kKey)};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Squared distance from the image centre at 7.5: pixel (0,0) gives 56.25 + 56.25 =
            // 112.5 > 56 and stays key, while pixel (7,8) gives 0.25 + 0.25 = 0.5 and becomes
            // opaque.
            const float dx = static_cast<float>(x) - 7.5f;
            const float dy = static_cast<float>(y) - 7.5f;
            if (dx * dx + dy * dy <= 56.0f) image.pixels[static_cast<size_t>(y) * 16 + x] = rgba(200, 40, 40, 0);
        }
    }
    return image;
}

class MenuFixture : public ::testing::Test {
protected:
    MenuFixture() {
        // Both files hold the same pixels under different names, so the page's image count shows
        // whether loading keys on the file name.
        dir.write("img/round.bmp", asString(encodeBmp(roundImage())));
        dir.write("img/other.bmp", asString(encodeBmp(roundImage())));
    }

    // The SetSpritePath line is put before every script, so scripts can name images by bare file
    // name; it also counts as one more command in the file.
    std::unique_ptr<SetupMenu> build(const std::string& script) {
        std::string text = "SetSpritePath(\"" + dir.path() + "/img\")\n" + script;
        std::unique_ptr<VirtualFile> file = VirtualFile::openMemory("setup.ini", text.data(), text.size());
        return std::make_unique<SetupMenu>(rc, overlay, input, kScreen, kScreen, *file);
    }
    // Centre of a pixel of the menu screen, as a fraction.
    static float at(float pixel) { return (pixel + 0.5f) / static_cast<float>(kScreen); }

    // Collects the log lines of every menu built in a test, for the tests' contains and count
    // checks.
    LogCapture log;
    TempDir dir;
    GlRecorder rec;
    // Must stay declared before overlay, which receives it in its initializer: members are built
    // in declaration order, so overlay would otherwise be given a context that is not yet built.
    RenderContext rc{kScreen, kScreen, 8};
    Overlay overlay{rc, kScreen, kScreen};
    InputDevice input{kScreen, kScreen, InputDevice::Polling::kManual};
};

// Buttons 11 and 12 take 2 as their second argument and 13 takes 1, which the click test treats as
// the toggle. Their sprites sit at x 0, 16 and 32 on row 0, and 13 uses other.bmp for two of its
// states. Button 14 names group 99, which does not exist, and has no gadgets.
const char* kRadioScript =
    "AddRadioGroup(10, 0)\n"
    "AddButton(11, 2, 10)\n"
    "SetButtonGadgets(11, \"round.bmp\", \"round.bmp\", \"round.bmp\", \"round.bmp\", 0, 0, 0, 0)\n"
    "AddButton(12, 2, 10)\n"
    "SetButtonGadgets(12, \"round.bmp\", \"round.bmp\", \"round.bmp\", \"round.bmp\", 16, 0, 0, 0)\n"
    "AddButton(13, 1, 10)\n"
    "SetButtonGadgets(13, \"round.bmp\", \"other.bmp\", \"round.bmp\", \"other.bmp\", 32, 0, 0, 0)\n"
    "AddButton(14, 1, 99)\n";

// Dereferences findButton without a check, so every id passed in must exist on the page.
std::vector<bool> onStates(const GadgetPage& page, std::initializer_list<int> ids) {
    std::vector<bool> states;
    for (int id : ids) states.push_back(page.findButton(id)->isOn());
    return states;
}

}  // namespace

TEST_F(MenuFixture, ScriptBuildsThePageWithEachImageLoadedOnce) {
    auto menu = build(kRadioScript);
    GadgetPage& page = menu->currentPage();
    // Button 14 counts too, even though it has no gadgets and no group.
    EXPECT_EQ(page.buttonCount(), 4);
    EXPECT_EQ(page.imageCount(), 2);  // round.bmp and other.bmp, each once
    // Four gadget images for each of the three SetButtonGadgets lines, although only two distinct
    // files are loaded.
    EXPECT_EQ(page.spriteCount(), 12);
    // Only the first member of the group is on; 14 names no group.
    EXPECT_EQ(onStates(page, {11, 12, 13, 14}), (std::vector<bool>{true, false, false, false}));
    // Three members, because button 14 asked for group 99 and so joined nothing.
    EXPECT_EQ(page.findRadioGroup(10)->memberCount(), 3);

    // Unknown group or button ids change nothing; a known pair selects.
    page.selectInGroup(77, 12);
    // A known group paired with an unknown button leaves the states unchanged as well.
    page.selectInGroup(10, 99);
    EXPECT_EQ(onStates(page, {11, 12, 13}), (std::vector<bool>{true, false, false}));
    page.selectInGroup(10, 13);
    EXPECT_EQ(onStates(page, {11, 12, 13}), (std::vector<bool>{false, false, true}));
}

TEST_F(MenuFixture, ImagesBeforeAnySpritePathAreLookedUpUnderTheRoot) {
    std::string text = "AddGadget(1, \"nothing_here.bmp\", 0, 0, 0, 0)\n";
    std::unique_ptr<VirtualFile> file = VirtualFile::openMemory("setup.ini", text.data(), text.size());
    SetupMenu menu(rc, overlay, input, kScreen, kScreen, *file);
    EXPECT_TRUE(log.contains("/nothing_here.bmp")) << log.all();
    EXPECT_EQ(menu.currentPage().imageCount(), 1);
}

TEST_F(MenuFixture, ClicksKeepRadioGroupsExclusiveAndToggleMembersFlip) {
    auto menu = build(kRadioScript);
    GadgetPage& page = menu->currentPage();
    // Row 8 lies inside every disc; x 24 falls in button 12's sprite (16 to 31), and clicking it
    // turns 11 off.
    page.update(16.0f, at(24), at(8), true);  // on button 12
    EXPECT_EQ(onStates(page, {11, 12, 13}), (std::vector<bool>{false, true, false}));
    // Clicking the toggle, which is also a group member, turns 12 off.
    page.update(16.0f, at(40), at(8), true);  // the toggle, 13
    EXPECT_EQ(onStates(page, {11, 12, 13}), (std::vector<bool>{false, false, true}));
    // A second click flips the toggle off, and the group does not force another member back on.
    page.update(16.0f, at(40), at(8), true);  // the toggle again: none left on
    EXPECT_EQ(onStates(page, {11, 12, 13}), (std::vector<bool>{false, false, false}));
    page.update(16.0f, at(40), at(8), false);  // hovering alone changes nothing
    EXPECT_EQ(page.findButton(13)->state(), Button::kHoverOff);
}

TEST_F(MenuFixture, TransparentCornersOfAButtonImageDoNotReact) {
    auto menu = build(kRadioScript);
    GadgetPage& page = menu->currentPage();
    // Screen pixel (16,0) is local pixel (0,0) of button 12: squared distance 112.5 > 56, the
    // colour key, so there is neither a hover nor a click.
    page.update(16.0f, at(16), at(0), true);  // the top-left corner of button 12: colour key
    EXPECT_FALSE(page.findButton(12)->isOn());
    EXPECT_FALSE(page.findButton(12)->isHovered());
    // Local pixel (15,15) is at the same distance from the centre as (0,0), so it is key as well.
    page.update(16.0f, at(31), at(15), true);  // its bottom-right corner
    EXPECT_FALSE(page.findButton(12)->isOn());
    // Local pixel (7,8) is at squared distance 0.5, inside the disc.
    page.update(16.0f, at(23), at(8), true);  // inside the disc
    EXPECT_TRUE(page.findButton(12)->isOn());
}

TEST_F(MenuFixture, PushButtonsStayOnForTheUpdateOfTheirClickHoweverSlowTheFrame) {
    const struct {
        float frameMs;
        int updatesOn;  // updates that end with the button on, the click's included
    } cases[] = {{16.0f, 6}, {99.0f, 1}, {100.0f, 1}, {250.0f, 1}, {40.0f, 2}};
    for (const auto& c : cases) {
        // A fresh menu for each case, so no timer state carries from one frame length to the next.
        auto menu = build(
            "AddButton(1050, 0, -1)\n"
            "SetButtonGadgets(1050, \"round.bmp\", \"round.bmp\", \"round.bmp\", \"round.bmp\", 0, 0, 0, 0)\n");
        GadgetPage& page = menu->currentPage();
        int on = 0;
        for (int update = 0; update < 20; ++update) {
            // Only update 0 clicks; the pointer stays on the disc at pixel (8,8) for every update.
            page.update(c.frameMs, at(8), at(8), update == 0);
            if (page.findButton(1050)->isOn()) ++on;
        }
        // The timer counts from the click: off at the first later update
        // that brings it to 100 ms.
        EXPECT_EQ(on, c.updatesOn) << c.frameMs;
    }
}

// A button reacts over its sprite or over its label: the one the pointer is
// not over never takes back the hover the other gave.
TEST_F(MenuFixture, AButtonReactsOverItsSpriteOrItsLabel) {
    // The font holds only the glyph 'A', the one character the label uses.
    dir.write("fonts/block.fnt", asString(encodeFont(4, 10, {{'A', 0, 4, 0, 10, 0}}, std::vector<uint8_t>(40, 255))));
    // The sprite covers 0 to 15 and the label is placed at (40,40), so pixel (44,44) is over the
    // label only and pixel (60,2) is over neither.
    auto menu = build("SetFontPath(\"" + dir.path() + "/fonts\")\n"
                      "AddButton(1050, 1, -1)\n"
                      "SetButtonGadgets(1050, \"round.bmp\", \"round.bmp\", \"round.bmp\", \"round.bmp\", 0, 0, 0, 0)\n"
                      "SetButtonText(1050, \"block.fnt\", \"AAAA\", 40, 40, 0, 0, 0, 0, 0, 0)\n");
    GadgetPage& page = menu->currentPage();
    // The reference is held across all the updates below, so the page must keep this button at the
    // same address while updating.
    const Button& button = *page.findButton(1050);
    const struct {
        float x, y;
        bool click;
        bool hovered, on;
    } steps[] = {
        {8, 8, false, true, false},    // over the sprite, away from the label
        {44, 44, false, true, false},  // over the label, away from the sprite
        {60, 2, false, false, false},  // over neither
        {8, 8, true, true, true},      // a click on the sprite turns the toggle on
        {44, 44, true, true, false},   // a click on the label turns it off
        {60, 2, true, false, false},   // a click over neither does nothing
    };
    for (const auto& s : steps) {
        page.update(16.0f, at(s.x), at(s.y), s.click);
        EXPECT_EQ(button.isHovered(), s.hovered) << s.x << "," << s.y << " click " << s.click;
        EXPECT_EQ(button.isOn(), s.on) << s.x << "," << s.y << " click " << s.click;
    }
    // The font is found under the font path with no log line naming it.
    EXPECT_FALSE(log.contains("block.fnt")) << log.all();
}

TEST_F(MenuFixture, FullListsRefuseTheExtraElementsWithALogLine) {
    std::string script;
    // One gadget more than the image list holds. Each gadget has a distinct missing file, and
    // since missing files still take a slot, the last one is refused.
    for (int i = 0; i < GadgetPage::kMaxImages + 1; ++i) {
        script += "AddGadget(" + std::to_string(i) + ", \"missing" + std::to_string(i) + ".bmp\", 0, 0, 0, 0)\n";
    }
    // Two groups too many, which gives two refusal lines.
    for (int i = 0; i < GadgetPage::kMaxRadioGroups + 2; ++i) {
        script += "AddRadioGroup(" + std::to_string(i) + ", 0)\n";
    }
    // 99 commands: the file's limit is 100.
    auto menu = build(script);
    const GadgetPage& page = menu->currentPage();
    EXPECT_EQ(page.imageCount(), GadgetPage::kMaxImages);
    // The refused gadget adds no sprite either, so sprites and images stay equal.
    EXPECT_EQ(page.spriteCount(), GadgetPage::kMaxImages);
    EXPECT_EQ(page.radioGroupCount(), GadgetPage::kMaxRadioGroups);
    EXPECT_EQ(log.count("the image list is full"), 1) << log.all();
    EXPECT_EQ(log.count("the radio group list is full"), 2) << log.all();
}

TEST_F(MenuFixture, RadioGroupsRefuseMembersPastTheirSlots) {
    std::string script = "AddRadioGroup(1, 0)\n";
    // Every button asks for group 1; one more button than the group's slots.
    for (int i = 0; i < RadioGroup::kMaxMembers + 1; ++i) script += "AddButton(" + std::to_string(i) + ", 2, 1)\n";
    auto menu = build(script);
    EXPECT_EQ(menu->currentPage().findRadioGroup(1)->memberCount(), RadioGroup::kMaxMembers);
    EXPECT_TRUE(log.contains("radio group 1 is full")) << log.all();
    // The button refused by the group is still created on the page.
    EXPECT_EQ(menu->currentPage().buttonCount(), RadioGroup::kMaxMembers + 1);
}

TEST_F(MenuFixture, OverLongPathsAndFileNamesAreRefused) {
    // The font path is one character over kMaxPathLength, and the image name is exactly
    // kMaxPathLength long; the test expects both to be refused.
    const std::string longName(GadgetPage::kMaxPathLength, 'n');
    auto menu = build("SetFontPath(\"" + std::string(GadgetPage::kMaxPathLength + 1, 'p') + "\")\n" +
                      "AddGadget(1, \"" + longName + "\", 0, 0, 0, 0)\n");
    EXPECT_TRUE(log.contains("font path is longer than 127")) << log.all();
    EXPECT_TRUE(log.contains("is longer than 127 characters and is refused")) << log.all();
    EXPECT_EQ(menu->currentPage().imageCount(), 0);
    // The refused font path leaves the page's font path empty.
    EXPECT_STREQ(menu->currentPage().fontPathName(), "");
}

TEST_F(MenuFixture, LaterPointersReplaceTheEarlierOne) {
    auto menu = build("SetPointer(\"round.bmp\", 0, 0)\nSetPointer(\"other.bmp\", 1, 1)\n");
    ASSERT_NE(menu->pointer(), nullptr);
    // Alignment 1 comes from the second SetPointer, so the first pointer was replaced rather than
    // kept.
    EXPECT_EQ(menu->pointer()->horizontalAlignment, 1);
    EXPECT_NE(std::string(menu->pointer()->image()->name()).find("other.bmp"), std::string::npos);
}

// --- Input fields -----------------------------------------------------------------

namespace {

// One batch of virtual-key bytes, with shift held for the whole batch, and the text expected
// afterwards.
struct KeyCase {
    const char* name;
    std::vector<uint8_t> keys;
    bool shift;
    const char* text;
};

}  // namespace

TEST(InputField, EditKeysTypeMoveAndDelete) {
    const uint8_t left = kVkLeft, ins = kVkInsert, del = kVkDelete, back = kVkBack;
    // Letters without shift come out lower case. Overwrite: "qw" with the cursor at 2, left moves
    // it to 1, and E replaces w. Insert mode puts E before w instead. Shifted 1, 0 and 2 give '!',
    // space and '"'. In the delete case, "abc" with the cursor moved left twice to 1: delete
    // removes b, the first backspace removes a, and the second, at position 0, does nothing.
    // Return ends the batch, so B is never typed, and unknown keys add nothing.
    const KeyCase cases[] = {
        {"overwrite", {'Q', 'W', left, 'E'}, false, "qe"},
        {"insert", {ins, 'Q', 'W', left, 'E'}, false, "qew"},
        {"shift digits", {'1', '0', '2'}, true, "! \""},
        {"digits and marks", {'7', kVkComma, kVkPeriod, kVkSpace}, false, "7,. "},
        {"shifted marks and capitals", {kVkComma, kVkPeriod, 'A'}, true, "<>A"},
        {"delete and backspace", {'A', 'B', 'C', left, left, del, back, back}, false, "c"},
        {"enter drops the rest", {'A', kVkReturn, 'B'}, false, "a"},
        {"unknown keys", {kVkF1, kVkPageUp, 0x5B}, false, ""},
    };
    for (const KeyCase& c : cases) {
        // No display is attached and the label is empty, so only the field's own text is checked.
        InputField field(1, nullptr, "", "", InputField::Colours{0, 0, 0});
        field.handleKeys(c.keys.data(), static_cast<int>(c.keys.size()), c.shift);
        EXPECT_STREQ(field.text(), c.text) << c.name;
    }
}

TEST(InputField, TextStopsGrowingAtItsLimitAndTheDisplayIsCut) {
    PageFrame frame;
    MenuText display(frame, nullptr, 1, 0, 0.0f, 0.0f, 0.0f, 0, 0, 0, "");
    const std::string label(200, 'L');
    InputField field(1, &display, label.c_str(), "", InputField::Colours{1, 2, 3});
    const std::vector<uint8_t> keys(16, 'A');
    // 320 keys in total, far more than kMaxTextLength.
    for (int i = 0; i < 20; ++i) field.handleKeys(keys.data(), 16, false);
    EXPECT_EQ(std::string(field.text()), std::string(InputField::kMaxTextLength, 'a'));
    // Overwriting inside the full text still works; inserting does not.
    const uint8_t overwrite[] = {kVkLeft, 'B'};
    // Left moves back onto the last character, and B overwrites it there.
    field.handleKeys(overwrite, 2, false);
    EXPECT_EQ(field.text()[InputField::kMaxTextLength - 1], 'b');
    const uint8_t insert[] = {kVkInsert, kVkLeft, 'C'};
    // In insert mode the full text refuses the new character.
    field.handleKeys(insert, 3, false);
    EXPECT_EQ(std::string(field.text()).find('c'), std::string::npos);
    // The display shows the 200-character label followed by the text, cut at MenuText::kMaxLength.
    // The visible part holds only 'a's, so the 'b' at the end of the text lies past the cut.
    EXPECT_EQ(std::string(display.text()), label + std::string(MenuText::kMaxLength - 200, 'a'));
}

// --- Drawn on Mesa ------------------------------------------------------------------

TEST(SetupMenuPixels, F1ShotsHoldTheDrawnMenuAndCountFromZero) {
    GlTestContext gl(kScreen, kScreen);
    HV_REQUIRE_GL(gl);
    LogCapture log;
    TempDir dir;
    dir.write("img/round.bmp", asString(encodeBmp(roundImage())));
    // Screenshots are written under the working directory, so the test switches into the temp
    // directory and restores the previous one afterwards.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    {
        // The inner block destroys the menu, overlay and context before the working directory is
        // restored and the files are read.
        RenderContext rc(kScreen, kScreen, 8);
        Overlay overlay(rc, kScreen, kScreen);
        InputDevice input(kScreen, kScreen, InputDevice::Polling::kManual);
        // The gadget is expected to cover pixels 24 to 39 on both axes around (32,32), so (24,24)
        // is the image's key corner and must show the clear colour.
        const std::string text = "SetClearColor(0xFF2040C0)\nSetSpritePath(\"img\")\n"
                                 "AddGadget(1, \"round.bmp\", 32, 32, 1, 1)\n";
        std::unique_ptr<VirtualFile> file = VirtualFile::openMemory("setup.ini", text.data(), text.size());
        SetupMenu menu(rc, overlay, input, kScreen, kScreen, *file);
        // One frame is drawn first, so that both shots capture a drawn menu.
        menu.frame(0.0f);
        EXPECT_TRUE(menu.screenshot());
        // The second shot must succeed and take the next number, 1.
        EXPECT_TRUE(menu.screenshot());
    }
    std::filesystem::current_path(previous);
    for (const char* name : {"screenshots/menushot0.bmp", "screenshots/menushot1.bmp"}) {
        Picture shot = loadPicture(dir.file(name).c_str(), 1, 4096);
        ASSERT_FALSE(shot.isEmpty()) << name << log.all();
        ASSERT_EQ(shot.width, kScreen);
        // Corner: the clear colour; centre: the image; the image's key corners: the clear colour.
        const auto near = [](uint32_t got, uint32_t want) {
            for (int shift = 0; shift < 24; shift += 8) {
                const int a = static_cast<int>((got >> shift) & 0xFF);
                const int b = static_cast<int>((want >> shift) & 0xFF);
                if (a - b > 3 || b - a > 3) return false;
            }
            return true;
        };
        EXPECT_TRUE(near(shot.row(2)[2], rgba(0x20, 0x40, 0xC0, 0))) << std::hex << shot.row(2)[2];
        EXPECT_TRUE(near(shot.row(32)[32], rgba(200, 40, 40, 0))) << std::hex << shot.row(32)[32];
        EXPECT_TRUE(near(shot.row(24)[24], rgba(0x20, 0x40, 0xC0, 0))) << std::hex << shot.row(24)[24];
    }
    // Two shots give exactly two files, numbered from 0.
    EXPECT_FALSE(std::filesystem::exists(dir.file("screenshots/menushot2.bmp")));
}
