// GadgetPage: one page of the setup menu: its rectangle and clip rectangle,
// and fixed-capacity lists of the images, sprites, fonts, texts, buttons,
// radio groups and input fields that setup.ini adds to it. Images and fonts
// are listed once per full file name (path joined with name) and shared by
// the sprites and texts that name them. Each update runs the buttons' hover,
// click and timer steps and the input fields' focus and edit steps; drawing
// shows sprites and texts in the order they were added.
//
// Owned by the SetupMenu; owns everything in its lists. The RenderContext and
// InputDevice must outlive it. Main thread. Failure contract: an element that
// does not fit its list, or whose path or full file name is longer than
// kMaxPathLength, is refused with a log line (the add returns null or false);
// an image or font that cannot be loaded stays in its list empty.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "menu/Button.h"
#include "menu/InputField.h"
#include "menu/MenuSprite.h"
#include "menu/MenuText.h"
#include "menu/PageFrame.h"
#include "menu/RadioGroup.h"

class Font;
class InputDevice;
class OverlayImage;
class RenderContext;

class GadgetPage {
public:
    static constexpr int kMaxImages = 64;
    static constexpr int kMaxSprites = 1024;
    static constexpr int kMaxFonts = 16;
    static constexpr int kMaxTexts = 1024;
    static constexpr int kMaxButtons = 256;
    static constexpr int kMaxRadioGroups = 32;
    static constexpr int kMaxInputFields = 64;
    static constexpr int kMaxPathLength = 127;

    struct Placement {
        float x, y;  // anchor, screen fractions
        int horizontalAlignment;
        int verticalAlignment;
    };

    GadgetPage(RenderContext& context, InputDevice& input, int screenWidth, int screenHeight, uint32_t colourKey,
               float x, float y, float width, float height);
    ~GadgetPage();
    GadgetPage(const GadgetPage&) = delete;
    GadgetPage& operator=(const GadgetPage&) = delete;

    // Path followed by name, with a '/' between them unless the path ends in
    // '/' or '\'; false (logged) when it would exceed kMaxPathLength.
    static bool joinPath(char (&out)[kMaxPathLength + 1], const char* path, const char* name);

    // False (logged, the path unchanged) for a path over kMaxPathLength.
    bool setSpritePath(const char* path);
    bool setFontPath(const char* path);
    const char* spritePathName() const { return spritePath; }
    const char* fontPathName() const { return fontPath; }

    MenuSprite* addSprite(int id, const char* imageName, const Placement& placement);
    MenuText* addText(int id, const char* fontName, const char* text, const Placement& placement, float spacing,
                      uint32_t colour);
    RadioGroup* addRadioGroup(int id);
    // Joins the group unless groupId is -1; a group no AddRadioGroup added
    // is not joined. The group's first member is then turned on.
    Button* addButton(int id, int kind, int groupId);
    // Four sprites (off, on, hover-off, hover-on) become the button's state
    // sprites; false when no button has the id or a sprite is refused.
    bool setButtonGadgets(int id, const char* const (&imageNames)[4], const Placement& placement);
    bool setButtonText(int id, const char* fontName, const char* text, const Placement& placement,
                       const uint32_t (&colours)[4]);
    InputField* addInputField(int id, const char* fontName, const char* label, const char* text,
                              const Placement& placement, float spacing, const InputField::Colours& colours);

    // The mouse point in screen fractions; click: the left button was pressed.
    void update(float frameMs, float px, float py, bool click);
    // Sprites and texts in the order they were added; hidden ones are skipped.
    void draw();

    // The first button with the id, or null.
    Button* findButton(int id) const;
    RadioGroup* findRadioGroup(int id) const;
    // Turns every other member of the group off and the button on; nothing
    // changes for a group or button the page does not hold.
    void selectInGroup(int groupId, int buttonId);

    const PageFrame& frame() const { return pageFrame; }
    int imageCount() const { return static_cast<int>(images.size()); }
    int fontCount() const { return static_cast<int>(fonts.size()); }
    int spriteCount() const { return static_cast<int>(sprites.size()); }
    int textCount() const { return static_cast<int>(texts.size()); }
    int buttonCount() const { return static_cast<int>(buttons.size()); }
    int radioGroupCount() const { return static_cast<int>(groups.size()); }
    int inputFieldCount() const { return static_cast<int>(fields.size()); }
    Button* button(int index) const;
    RadioGroup* radioGroup(int index) const;  // null for an index that holds none
    MenuSprite* sprite(int index) const;
    MenuText* text(int index) const;
    InputField* inputField(int index) const;
    OverlayImage* image(int index) const;

private:
    OverlayImage* findOrLoadImage(const char* name);
    Font* findOrLoadFont(const char* name);
    MenuSprite* createSprite(int id, OverlayImage* image, const Placement& placement);
    MenuText* createText(int id, Font* font, const char* text, const Placement& placement, float spacing,
                         uint32_t colour);
    int indexOfButton(const Button* button) const;
    void flushFonts();

    RenderContext& context;
    InputDevice& input;
    int screenWidth;
    int screenHeight;
    uint32_t colourKey;
    PageFrame pageFrame;
    int sequenceCounter = 0;
    char spritePath[kMaxPathLength + 1] = {};
    char fontPath[kMaxPathLength + 1] = {};
    std::vector<std::unique_ptr<OverlayImage>> images;
    std::vector<std::unique_ptr<MenuSprite>> sprites;
    std::vector<std::unique_ptr<Font>> fonts;
    std::vector<std::unique_ptr<MenuText>> texts;
    std::vector<std::unique_ptr<Button>> buttons;
    std::vector<std::unique_ptr<RadioGroup>> groups;
    std::vector<std::unique_ptr<InputField>> fields;
};
