/*
 * Binds the setup menu's radio buttons to fields of Settings through two tables and a few fixed
 * button ids. The constructor builds the SetupMenu and preselects buttons from the settings. frame
 * polls the Start and Quit buttons. The destructor writes the chosen buttons back before the menu,
 * which owns the page it reads, is freed. reloadMenu swaps in a new menu only once its script
 * compiled, and carries the old page's choices over to it.
 */
#include "app/SetupChoices.h"

#include <cstdint>

#include "core/ErrorLog.h"
#include "core/Settings.h"
#include "menu/Button.h"
#include "menu/RadioGroup.h"

namespace {

constexpr int kResolutionGroup = 1010;
constexpr int kShadowGroup = 1020;
constexpr int kColourGroup = 1030;
constexpr int kTextureGroup = 1040;

struct Resolution {
    int button;
    int width;
    int height;
};
// preselect matches a row on width alone, while applyChoices writes both width and height. So a
// 1280 x 960 setting selects 1014 and, left selected, becomes 1280 x 1024 on exit.
constexpr Resolution kResolutions[] = {
    {1011, 640, 480}, {1012, 800, 600}, {1013, 1024, 768}, {1014, 1280, 1024}, {1015, 1600, 1200}};

struct TextureQuality {
    int button;
    bool compression;
    int bits;
    int reduction;
    float mipmapBias;
    int filter;
};
// Rows run from 1041 with reduction 3 down to 1045 with no reduction and 32 bits. preselect relies
// on this order when it computes a button as 1044 minus the reduction.
constexpr TextureQuality kTextureQualities[] = {
    {1041, true, 16, 3, 0.0f, 3}, {1042, true, 16, 2, 0.0f, 3}, {1043, true, 16, 1, 0.0f, 4},
    {1044, true, 16, 0, 0.0f, 4}, {1045, false, 32, 0, -1.0f, 5}};

// frame and applyChoices read buttons only through this, so an id the page's script lacks gives
// false.
bool isChosen(const GadgetPage& page, int buttonId) {
    const Button* button = page.findButton(buttonId);
    return button && button->isOn();
}

}  // namespace

SetupChoices::SetupChoices(RenderContext& renderContext, Overlay& menuOverlay, InputDevice& inputDevice, int w,
                           int h, const char* scriptFile, Settings& engineSettings, const char* shotDirectory)
    : context(renderContext),
      overlay(menuOverlay),
      input(inputDevice),
      width(w),
      height(h),
      settings(engineSettings) {
    options.colourKey = static_cast<uint32_t>(settings.colorkey);
    options.shotDirectory = shotDirectory;
    menu = std::make_unique<SetupMenu>(context, overlay, input, width, height, scriptFile, options);
    preselect(menu->currentPage(), settings);
}

SetupChoices::~SetupChoices() {
    applyChoices(menu->currentPage(), settings);
    menu.reset();
}

bool SetupChoices::reloadMenu(const char* scriptFile) {
    // The new menu is built beside the old one. If its script fails to compile it is discarded,
    // and the old page keeps showing with its choices.
    auto fresh = std::make_unique<SetupMenu>(context, overlay, input, width, height, scriptFile, options);
    if (!fresh->isScriptCompiled()) {
        logError(g_errorLog, "%s has errors; the menu stays as it was", scriptFile ? scriptFile : "(none)");
        return false;
    }
    // This must run before the move, which destroys the old menu and its page.
    carryChoices(menu->currentPage(), fresh->currentPage());
    menu = std::move(fresh);
    return true;
}

void SetupChoices::carryChoices(const GadgetPage& from, GadgetPage& to) {
    // For each radio group, the member that is on in from is selected in to by group id and button
    // id.
    for (int g = 0; g < from.radioGroupCount(); ++g) {
        const RadioGroup* group = from.radioGroup(g);
        for (int m = 0; m < group->memberCount(); ++m) {
            const Button* member = from.button(group->member(m));
            if (member && member->isOn()) to.selectInGroup(group->id(), member->id());
        }
    }
    for (int b = 0; b < from.buttonCount(); ++b) {
        const Button* button = from.button(b);
        Button* same = to.findButton(button->id());
        // Only buttons that are toggles on both pages are carried. Equal states are skipped, so
        // refresh runs only for a button that changed.
        if (button->kind() != Button::kToggle || !same || same->kind() != Button::kToggle) continue;
        if (button->isOn() == same->isOn()) continue;
        if (button->isOn()) {
            same->turnOn();
        } else {
            same->turnOff();
        }
        same->refresh();
    }
}

void SetupChoices::frame(float frameMs, int* startFlag, int* quitFlag) {
    menu->frame(frameMs);
    const GadgetPage& page = menu->currentPage();
    // Start also sets the quit flag so the menu loop ends; neither flag is cleared here.
    if (isChosen(page, kStartButton)) {
        *quitFlag = 1;
        *startFlag = 1;
    }
    if (isChosen(page, kQuitButton)) *quitFlag = 1;
}

void SetupChoices::preselect(GadgetPage& page, const Settings& s) {
    for (const Resolution& r : kResolutions) {
        if (s.screenwidth == r.width) page.selectInGroup(kResolutionGroup, r.button);
    }
    // Colour depths other than 15, 16, 24 and 32 select nothing, and the group stays as the script
    // set it.
    if (s.colorbits == 15 || s.colorbits == 16) page.selectInGroup(kColourGroup, 1031);
    if (s.colorbits == 24 || s.colorbits == 32) page.selectInGroup(kColourGroup, 1032);
    page.selectInGroup(kShadowGroup, s.shadows ? 1021 : 1022);
    const int reduction = s.texturereduction;
    int texture = 0;
    // Example: reduction 2 gives 1042. Reduction 0 gives 1044 at 16 bits or fewer and 1045 above.
    // Any other reduction leaves texture at 0 and the group untouched.
    if (reduction >= 1 && reduction <= 3) texture = 1044 - reduction;
    if (reduction == 0) texture = s.texturebits <= 16 ? 1044 : 1045;
    if (texture) page.selectInGroup(kTextureGroup, texture);
}

void SetupChoices::applyChoices(const GadgetPage& page, Settings& s) {
    for (const Resolution& r : kResolutions) {
        if (!isChosen(page, r.button)) continue;
        s.screenwidth = r.width;
        s.screenheight = r.height;
    }
    if (isChosen(page, 1031)) {
        s.colorbits = 16;
        s.depthbits = 16;
    }
    if (isChosen(page, 1032)) {
        s.colorbits = 32;
        s.depthbits = 32;
    }
    // Shadows are checked after the colour buttons, so shadows on forces 32-bit colour and depth
    // even when 1031 was chosen. Shadows off clears the stencil bits but keeps the chosen colour
    // depth.
    if (isChosen(page, 1021)) {
        s.shadows = true;
        s.colorbits = 32;
        s.depthbits = 32;
        s.stencilbits = 8;
    }
    if (isChosen(page, 1022)) {
        s.shadows = false;
        s.stencilbits = 0;
    }
    for (const TextureQuality& q : kTextureQualities) {
        if (!isChosen(page, q.button)) continue;
        s.texturecompression = q.compression;
        s.texturebits = q.bits;
        s.texturereduction = q.reduction;
        s.mipmapbias = q.mipmapBias;
        s.texturefilter = q.filter;
    }
}
