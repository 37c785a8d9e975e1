// SetupMenu: the engine's first screen, a full-screen page of images, texts,
// buttons, radio groups and input fields with a mouse pointer, described by a
// command script (data/scripts/setup.ini). Positions in the script are
// pixels of the menu mode; the menu works in screen fractions. Each frame
// clears the screen, runs the page's update with the mouse and the left
// button's press, and draws the page and the pointer. A screenshot writes the
// back buffer as drawn by the last frame, so take it before the swap.
//
// The menu loop owns it; the RenderContext, Overlay and InputDevice must
// outlive it. Main thread. Failure contract: a missing or faulty script is
// logged by the compiler and the commands compiled before the fault are
// performed; without a script the menu is an empty screen in the clear colour.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "menu/GadgetPage.h"

class InputDevice;
class MenuSprite;
class Overlay;
class OverlayImage;
class RenderContext;
class ScriptFile;
class VirtualFile;
struct ScriptCommand;

// What the menu takes from the engine's settings; its owner fills it.
struct MenuOptions {
    uint32_t colourKey = 0x00FF00;  // the colorkey setting, 0xBBGGRR
    std::string shotDirectory = "screenshots";  // where screenshot() writes, made when missing
};

class SetupMenu {
public:
    static constexpr int kMaxPages = 32;
    static constexpr int kMaxCommands = 100;
    static constexpr const char* kShotDirectory = "screenshots";

    // Script command ids, in registration order.
    enum Command {
        kSetClearColor,
        kSetSpritePath,
        kSetFontPath,
        kSetPointer,
        kAddGadget,
        kAddText,
        kAddRadioGroup,
        kAddButton,
        kSetButtonGadgets,
        kSetButtonText,
        kAddInputField,
        kCommandCount
    };

    // Reads scriptFile through the archive.
    SetupMenu(RenderContext& context, Overlay& overlay, InputDevice& input, int width, int height,
              const char* scriptFile, const MenuOptions& options = MenuOptions());
    // The same from an open script (tests).
    SetupMenu(RenderContext& context, Overlay& overlay, InputDevice& input, int width, int height,
              VirtualFile& script, const MenuOptions& options = MenuOptions());
    ~SetupMenu();
    SetupMenu(const SetupMenu&) = delete;
    SetupMenu& operator=(const SetupMenu&) = delete;

    // Updates and draws one frame (frame time in milliseconds).
    void frame(float frameMs);
    // Writes the back buffer to <shot directory>/menushot<N>.bmp (N counts
    // from 0 each run); false when it could not be written.
    bool screenshot();

    // Whether the whole script compiled (a faulty one performed only the
    // commands before its fault).
    bool isScriptCompiled() const { return compiled; }
    GadgetPage& currentPage() const { return *pages[static_cast<size_t>(current)]; }
    uint32_t clearColour() const { return clear; }
    const MenuSprite* pointer() const { return pointerSprite.get(); }
    int shotCount() const { return shots; }

    // Registers the setup script's commands (also used to check a show's scripts).
    static void registerCommands(ScriptFile& script);

private:
    void setUp();
    void perform(const ScriptCommand& command);
    void setPointer(const char* name, int horizontalAlignment, int verticalAlignment);
    GadgetPage::Placement placementOf(int x, int y, int horizontalAlignment, int verticalAlignment) const;

    RenderContext& context;
    InputDevice& input;
    Overlay& overlay;
    int width;
    int height;
    MenuOptions options;
    uint32_t clear = 0xFF000000u;
    std::vector<std::unique_ptr<GadgetPage>> pages;
    int current = 0;
    float mouseX = 0.0f;  // pixels
    float mouseY = 0.0f;
    std::unique_ptr<OverlayImage> pointerImage;
    std::unique_ptr<MenuSprite> pointerSprite;
    int shots = 0;
    bool compiled = false;
};
