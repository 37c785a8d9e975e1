/*
 * Builds the setup menu from a compiled command script and runs it frame by frame. setUp makes
 * page 0 before the script runs. Each compiled command then goes through perform to that page,
 * with script pixels turned into screen fractions by placementOf. frame reads the mouse, moves the
 * pointer sprite, updates and draws every page, and draws the pointer last. screenshot reads the
 * frame back into a numbered BMP file.
 */
#include "menu/SetupMenu.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/ErrorLog.h"
#include "menu/MenuSprite.h"
#include "overlay/Overlay.h"
#include "overlay/OverlayImage.h"
#include "platform/InputDevice.h"
#include "render/PictureWriter.h"
#include "render/RenderContext.h"
#include "resources/VirtualFile.h"
#include "script/ScriptFile.h"

SetupMenu::SetupMenu(RenderContext& renderContext, Overlay& menuOverlay, InputDevice& inputDevice, int w, int h,
                     const char* scriptFile, const MenuOptions& menuOptions)
    : context(renderContext), input(inputDevice), overlay(menuOverlay), width(w), height(h), options(menuOptions) {
    // setUp must come first: perform uses currentPage(), which needs page 0.
    setUp();
    ScriptFile script;
    registerCommands(script);
    // At most kMaxCommands commands are compiled; next() then yields those that compiled.
    compiled = script.compile(scriptFile, kMaxCommands);
    while (const ScriptCommand* command = script.next()) perform(*command);
}

SetupMenu::SetupMenu(RenderContext& renderContext, Overlay& menuOverlay, InputDevice& inputDevice, int w, int h,
                     VirtualFile& scriptBytes, const MenuOptions& menuOptions)
    : context(renderContext), input(inputDevice), overlay(menuOverlay), width(w), height(h), options(menuOptions) {
    setUp();
    ScriptFile script;
    registerCommands(script);
    compiled = script.compileFrom(scriptBytes, kMaxCommands);
    while (const ScriptCommand* command = script.next()) perform(*command);
}

SetupMenu::~SetupMenu() {
    pages.clear();
    // The pointer sprite is released before the image it points to.
    pointerSprite.reset();
    pointerImage.reset();
}

void SetupMenu::setUp() {
    // Clamping to 1 keeps the pixel-to-fraction divisions in placementOf, setPointer and frame
    // from dividing by zero.
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    input.setMouseMode(0.75f, true, true, true);
    input.setKeyRepeat(true, 25, 500);
    pages.reserve(kMaxPages);
    // Page 0 covers the whole screen, from (0, 0) with width and height 1.
    pages.push_back(std::make_unique<GadgetPage>(context, input, width, height, options.colourKey, 0.0f, 0.0f,
                                                 1.0f, 1.0f));
    current = 0;
    // The mouse is read here so that a pointer set by the script starts under the mouse.
    const InputDevice::MousePoint mouse = input.mousePosition();
    mouseX = mouse.x;
    mouseY = mouse.y;
}

void SetupMenu::registerCommands(ScriptFile& script) {
    // The registration order must match the Command enum, because perform switches on the compiled
    // commandId.
    script.reserve(kCommandCount);
    const int i = kParamInt;
    const int s = kParamString;
    script.registerCommand("SetClearColor", {i});
    script.registerCommand("SetSpritePath", {s});
    script.registerCommand("SetFontPath", {s});
    script.registerCommand("SetPointer", {s, i, i});
    script.registerCommand("AddGadget", {i, s, i, i, i, i});
    script.registerCommand("AddText", {i, s, s, i, i, i, i, i, i});
    script.registerCommand("AddRadioGroup", {i, i});
    script.registerCommand("AddButton", {i, i, i});
    script.registerCommand("SetButtonGadgets", {i, s, s, s, s, i, i, i, i});
    script.registerCommand("SetButtonText", {i, s, s, i, i, i, i, i, i, i, i});
    script.registerCommand("AddInputField", {i, s, s, s, i, i, i, i, i, i, i, i});
}

// Turns menu-mode pixels into fractions. For example, x 320 on a width of 640 gives 0.5.
GadgetPage::Placement SetupMenu::placementOf(int x, int y, int horizontalAlignment, int verticalAlignment) const {
    return {static_cast<float>(x) / static_cast<float>(width), static_cast<float>(y) / static_cast<float>(height),
            horizontalAlignment, verticalAlignment};
}

void SetupMenu::perform(const ScriptCommand& command) {
    const ScriptCommand::Parameter* p = command.parameters;
    GadgetPage& page = currentPage();
    // A script integer is read as a colour bit pattern.
    auto colour = [&](int k) { return static_cast<uint32_t>(p[k].intValue); };
    switch (command.commandId) {
        case kSetClearColor:
            clear = colour(0);
            break;
        case kSetSpritePath:
            // The menu's path goes to every page.
            if (page.setSpritePath(p[0].stringValue)) {
                for (const auto& other : pages) {
                    if (other.get() != &page) other->setSpritePath(page.spritePathName());
                }
            }
            break;
        case kSetFontPath:
            if (page.setFontPath(p[0].stringValue)) {
                for (const auto& other : pages) {
                    if (other.get() != &page) other->setFontPath(page.fontPathName());
                }
            }
            break;
        case kSetPointer:
            setPointer(p[0].stringValue, p[1].intValue, p[2].intValue);
            break;
        case kAddGadget:
            page.addSprite(p[0].intValue, p[1].stringValue,
                           placementOf(p[2].intValue, p[3].intValue, p[4].intValue, p[5].intValue));
            break;
        case kAddText:
            // The parameter order of AddText is id, two strings, x, y, spacing, colour and then
            // the two alignments.
            page.addText(p[0].intValue, p[1].stringValue, p[2].stringValue,
                         placementOf(p[3].intValue, p[4].intValue, p[7].intValue, p[8].intValue),
                         static_cast<float>(p[5].intValue), colour(6));
            break;
        case kAddRadioGroup:
            page.addRadioGroup(p[0].intValue);
            break;
        case kAddButton:
            page.addButton(p[0].intValue, p[1].intValue, p[2].intValue);
            break;
        case kSetButtonGadgets: {
            const char* const names[4] = {p[1].stringValue, p[2].stringValue, p[3].stringValue, p[4].stringValue};
            page.setButtonGadgets(p[0].intValue, names,
                                  placementOf(p[5].intValue, p[6].intValue, p[7].intValue, p[8].intValue));
            break;
        }
        case kSetButtonText: {
            const uint32_t colours[4] = {colour(7), colour(8), colour(9), colour(10)};
            page.setButtonText(p[0].intValue, p[1].stringValue, p[2].stringValue,
                               placementOf(p[3].intValue, p[4].intValue, p[5].intValue, p[6].intValue), colours);
            break;
        }
        case kAddInputField:
            // The parameter order of AddInputField is id, three strings, x, y, spacing, three
            // colours (normal, hover, editing) and then the alignments.
            page.addInputField(p[0].intValue, p[1].stringValue, p[2].stringValue, p[3].stringValue,
                               placementOf(p[4].intValue, p[5].intValue, p[10].intValue, p[11].intValue),
                               static_cast<float>(p[6].intValue), InputField::Colours{colour(7), colour(8), colour(9)});
            break;
        default:
            break;
    }
}

void SetupMenu::setPointer(const char* name, int horizontalAlignment, int verticalAlignment) {
    char fullName[GadgetPage::kMaxPathLength + 1];
    // When the joined name does not fit, the call returns and any earlier pointer stays.
    if (!GadgetPage::joinPath(fullName, currentPage().spritePathName(), name)) return;
    // A later pointer replaces the earlier one, which is deleted.
    pointerSprite.reset();
    // The sprite was reset first, so when this assignment deletes the old image no sprite still
    // points at it.
    pointerImage = std::make_unique<OverlayImage>(fullName, context, width, height, options.colourKey);
    pointerSprite = std::make_unique<MenuSprite>(currentPage().frame(), pointerImage.get(), -1, 0,
                                                 mouseX / static_cast<float>(width),
                                                 mouseY / static_cast<float>(height), horizontalAlignment,
                                                 verticalAlignment);
}

void SetupMenu::frame(float frameMs) {
    // The render state is reset every frame before the overlay draws.
    context.clearColour(clear);
    context.clearDepth();
    context.disableAllLights();
    context.setMaterial(nullptr, 1.0f);
    context.bindTexture(0, nullptr, 0);
    context.bindTexture(1, nullptr, 0);

    const InputDevice::MousePoint mouse = input.mousePosition();
    mouseX = mouse.x;
    mouseY = mouse.y;
    // Only a press in this frame counts as a click, not a held button.
    const bool click = input.wasMouseButtonPressed(1);
    const float fx = mouseX / static_cast<float>(width);
    const float fy = mouseY / static_cast<float>(height);
    // The pointer is moved before the pages update, so this frame's drawing uses the current
    // mouse.
    if (pointerSprite) {
        pointerSprite->x = fx;
        pointerSprite->y = fy;
    }
    for (const auto& page : pages) page->update(frameMs, fx, fy, click);

    overlay.begin();
    for (const auto& page : pages) page->draw();
    // The pointer is drawn after every page, so it lies on top.
    if (pointerSprite) pointerSprite->draw();
    overlay.end();
    context.finish();
}

bool SetupMenu::screenshot() {
    const char* directory = options.shotDirectory.c_str();
    // A directory that already exists is fine; another mkdir failure is logged and the write is
    // still attempted.
    if (::mkdir(directory, 0755) != 0 && errno != EEXIST) {
        logError(g_errorLog, "Cannot make the directory %s: %s", directory, std::strerror(errno));
    }
    const std::string name = options.shotDirectory + "/menushot" + std::to_string(shots) + ".bmp";
    // The counter advances even when the write fails, so a number is never reused within a run.
    // For example, the first shot is screenshots/menushot0.bmp.
    ++shots;
    // The back buffer holds the frame just drawn; the front buffer of some
    // window systems reads back black.
    const int w = context.width();
    const int h = context.height();
    // The pixel count is multiplied in size_t, so a large width times height does not overflow
    // int.
    std::unique_ptr<uint32_t[]> pixels(new uint32_t[static_cast<size_t>(w) * static_cast<size_t>(h)]);
    context.readFrame(pixels.get());
    return writeBmp(name.c_str(), pixels.get(), w, h, 1, true);
}
