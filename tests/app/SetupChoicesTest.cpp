// The setup menu's radio buttons and the settings: preselection from the
// settings and the write-back table, on a page built as setup.ini builds it.
#include "app/SetupChoices.h"

#include <gtest/gtest.h>

#include "core/Settings.h"
#include "gl/GlRecorder.h"
#include "overlay/Overlay.h"
#include "platform/InputDevice.h"
#include "render/RenderContext.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

// Builds one page with the four radio groups the setup menu uses, and settings at their defaults,
// so every test starts from the same buttons.
class SetupChoicesTest : public ::testing::Test {
protected:
    SetupChoicesTest() {
        settings.setDefaults();
        // Each row is a group id followed by its member ids; a zero ends a shorter row, so 1010
        // and 1040 get five members and 1030 and 1020 two, fourteen buttons in all.
        const int groups[][6] = {{1010, 1011, 1012, 1013, 1014, 1015},
                                 {1030, 1031, 1032, 0, 0, 0},
                                 {1020, 1021, 1022, 0, 0, 0},
                                 {1040, 1041, 1042, 1043, 1044, 1045}};
        for (const auto& group : groups) {
            page.addRadioGroup(group[0]);
            for (int m = 1; m < 6 && group[m]; ++m) page.addButton(group[m], 2, group[0]);
        }
    }
    // Dereferences the lookup directly, so id must be one of the fourteen buttons.
    bool isOn(int id) const { return page.findButton(id)->isOn(); }

    LogCapture log;
    GlRecorder rec;
    RenderContext rc{64, 64, 0};
    InputDevice input{64, 64, InputDevice::Polling::kManual};
    // Declared after rc and input, and members are built in declaration order, so both exist when
    // the page takes them.
    GadgetPage page{rc, input, 64, 64, 0x00FF00, 0.0f, 0.0f, 1.0f, 1.0f};
    Settings settings;
};

}  // namespace

TEST_F(SetupChoicesTest, PreselectsTheMembersTheSettingsMatch) {
    const struct {
        int width, colour;
        bool shadows;
        int reduction, textureBits;
        std::vector<int> on;
    } cases[] = {
        {640, 16, false, 3, 16, {1011, 1031, 1022, 1041}},
        {1600, 32, true, 0, 32, {1015, 1032, 1021, 1045}},
        {1024, 24, true, 0, 16, {1013, 1032, 1021, 1044}},
        {1280, 15, false, 1, 32, {1014, 1031, 1022, 1043}},
        // No member matches: each group keeps its first member.
        {1152, 8, false, 7, 16, {1011, 1031, 1022, 1041}},
    };
    // Groups 1010, 1030 and 1040 go back to their first member so a case never sees the last
    // case's choice; group 1020 needs no reset because shadows, a bool, always picks 1021 or 1022.
    for (const auto& c : cases) {
        page.selectInGroup(1010, 1011);
        page.selectInGroup(1030, 1031);
        page.selectInGroup(1040, 1041);
        settings.screenwidth = c.width;
        settings.colorbits = c.colour;
        settings.shadows = c.shadows;
        settings.texturereduction = c.reduction;
        settings.texturebits = c.textureBits;
        SetupChoices::preselect(page, settings);
        for (int id : c.on) EXPECT_TRUE(isOn(id)) << c.width << " " << id;
        // All fourteen buttons are counted: exactly four lit means one per group, so preselect
        // turned the old choice off wherever it moved a group.
        int onCount = 0;
        for (int i = 0; i < page.buttonCount(); ++i) onCount += page.button(i)->isOn() ? 1 : 0;
        EXPECT_EQ(onCount, 4) << c.width;
    }
}

// 1014 gives 1280 by 1024, and shadows on (1021) lift the 16-bit colour of 1031 to 32-bit colour
// with 32 depth and 8 stencil bits; 1042 sets texture bits 16, reduction 2, filter 3 and bias 0.
TEST_F(SetupChoicesTest, ShadowsOnWithSixteenBitColourGivesThirtyTwoThirtyTwoEight) {
    page.selectInGroup(1010, 1014);
    page.selectInGroup(1030, 1031);
    page.selectInGroup(1020, 1021);
    page.selectInGroup(1040, 1042);
    SetupChoices::applyChoices(page, settings);
    EXPECT_EQ(settings.screenwidth, 1280);
    EXPECT_EQ(settings.screenheight, 1024);
    EXPECT_EQ(settings.colorbits, 32);
    EXPECT_EQ(settings.depthbits, 32);
    EXPECT_EQ(settings.stencilbits, 8);
    EXPECT_TRUE(settings.shadows);
    EXPECT_TRUE(settings.texturecompression);
    EXPECT_EQ(settings.texturebits, 16);
    EXPECT_EQ(settings.texturereduction, 2);
    EXPECT_EQ(settings.texturefilter, 3);
    EXPECT_EQ(settings.mipmapbias, 0.0f);

    // The second round writes over the first: shadows off (1022) leave 1031's 16-bit colour with
    // 16 depth and no stencil, and 1045 gives 32-bit textures, filter 5, bias -1 and no
    // compression; the width choice 1014 stays.
    page.selectInGroup(1030, 1031);
    page.selectInGroup(1020, 1022);
    page.selectInGroup(1040, 1045);
    SetupChoices::applyChoices(page, settings);
    EXPECT_EQ(settings.colorbits, 16);
    EXPECT_EQ(settings.depthbits, 16);
    EXPECT_EQ(settings.stencilbits, 0);
    EXPECT_FALSE(settings.shadows);
    EXPECT_FALSE(settings.texturecompression);
    EXPECT_EQ(settings.texturebits, 32);
    EXPECT_EQ(settings.texturefilter, 5);
    EXPECT_EQ(settings.mipmapbias, -1.0f);
}

// A fresh page without any group or button, so neither call finds a member to read or set.
TEST(SetupChoicesEmpty, APageWithoutTheButtonsLeavesTheSettingsAlone) {
    LogCapture log;
    GlRecorder rec;
    RenderContext rc{64, 64, 0};
    InputDevice input{64, 64, InputDevice::Polling::kManual};
    GadgetPage page{rc, input, 64, 64, 0x00FF00, 0.0f, 0.0f, 1.0f, 1.0f};
    Settings settings;
    settings.setDefaults();
    const Settings before = settings;
    SetupChoices::preselect(page, settings);
    SetupChoices::applyChoices(page, settings);
    EXPECT_EQ(settings.screenwidth, before.screenwidth);
    EXPECT_EQ(settings.colorbits, before.colorbits);
    EXPECT_EQ(settings.stencilbits, before.stencilbits);
    EXPECT_EQ(settings.texturebits, before.texturebits);
}

// setup.ini rewritten while the menu shows: the new menu keeps the choices
// made where it has the same group and button; a faulty one keeps the menu.
TEST(SetupChoicesReload, TheNewMenuKeepsTheChoicesAndAFaultyOneKeepsTheMenu) {
    LogCapture log;
    GlRecorder rec;
    TempDir dir;
    RenderContext rc{64, 64, 0};
    InputDevice input{64, 64, InputDevice::Polling::kManual};
    Overlay overlay{rc, 64, 64};
    Settings settings;
    settings.setDefaults();
    // 1060 is added with -1 in place of a group id, so it is turned on by itself rather than
    // through a radio group.
    const std::string toggle = "AddButton(1060, 1, -1)\n";
    dir.write("setup.ini", "AddRadioGroup(1010, 0)\nAddButton(1011, 2, 1010)\nAddButton(1012, 2, 1010)\n"
                           "AddRadioGroup(1030, 0)\nAddButton(1031, 2, 1030)\nAddButton(1032, 2, 1030)\n" + toggle);
    const std::string script = dir.file("setup.ini");
    SetupChoices choices(rc, overlay, input, 64, 64, script.c_str(), settings);
    // Reference into the first menu's page, used only before the reload.
    GadgetPage& before = choices.setupMenu().currentPage();
    before.selectInGroup(1010, 1012);
    before.selectInGroup(1030, 1031);
    before.findButton(1060)->turnOn();

    // 1012 is gone: its group keeps what the new menu chose.
    dir.write("setup.ini", "AddRadioGroup(1010, 0)\nAddButton(1011, 2, 1010)\nAddButton(1013, 2, 1010)\n"
                           "AddRadioGroup(1030, 0)\nAddButton(1032, 2, 1030)\nAddButton(1031, 2, 1030)\n" + toggle +
                           "AddButton(1061, 1, -1)\n");
    // The new script drops 1012, adds 1013 and 1061, and lists 1032 before 1031; choices carry
    // over by button id, not position: 1031 stays on though it is now second, group 1010 takes the
    // new menu's own choice, and 1061 starts off.
    ASSERT_TRUE(choices.reloadMenu(script.c_str())) << log.all();
    const GadgetPage& after = choices.setupMenu().currentPage();
    EXPECT_EQ(after.findButton(1012), nullptr);
    EXPECT_TRUE(after.findButton(1031)->isOn());
    EXPECT_FALSE(after.findButton(1032)->isOn());
    EXPECT_TRUE(after.findButton(1060)->isOn());
    EXPECT_FALSE(after.findButton(1061)->isOn());

    // Address of the menu, to show that a failed reload keeps the same object.
    const SetupMenu* kept = &choices.setupMenu();
    // One script gives AddButton no group argument, the other uses an unknown command; each must
    // fail, name setup.ini in the log and leave 1031 on.
    for (const char* broken : {"AddRadioGroup(1010, 0)\nAddButton(1011, 2)\n", "AddNothing()\n"}) {
        dir.write("setup.ini", broken);
        log.clear();
        EXPECT_FALSE(choices.reloadMenu(script.c_str())) << broken;
        EXPECT_TRUE(log.contains("setup.ini")) << log.all();
        EXPECT_EQ(&choices.setupMenu(), kept);
        EXPECT_TRUE(choices.setupMenu().currentPage().findButton(1031)->isOn());
    }
}
