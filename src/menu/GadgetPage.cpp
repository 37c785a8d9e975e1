/*
 * Builds a setup-menu page from add calls and runs it each frame. Every add first checks its
 * list's capacity and logs a refusal. Images and fonts are loaded once per joined file name and
 * shared. Sprites and texts take numbers from one shared sequenceCounter, which lets draw
 * interleave the two lists in add order. Buttons, radio groups and input fields refer to buttons
 * by their position in the list, and the lists only grow, so those positions stay valid.
 */
#include "menu/GadgetPage.h"

#include <cstdio>
#include <cstring>

#include "core/ErrorLog.h"
#include "overlay/Font.h"
#include "overlay/OverlayImage.h"
#include "platform/InputDevice.h"

namespace {

// Whether a list of capacity has room for one more; logs the refusal otherwise.
template <class List>
bool hasRoom(const List& list, int capacity, const char* what, const char* name) {
    // A size below capacity means there is room; with capacity 64, the 65th add is refused.
    if (static_cast<int>(list.size()) < capacity) return true;
    logError(g_errorLog, "Setup menu: the %s list is full (%d); %s is refused", what, capacity, name);
    return false;
}

bool copyPath(char (&out)[GadgetPage::kMaxPathLength + 1], const char* path, const char* what) {
    const char* p = path ? path : "";
    // Null counts as empty. Up to 127 characters fit the 128-byte buffer with its terminator. A
    // refusal leaves out as it was, since nothing is written before this check.
    if (std::strlen(p) > static_cast<size_t>(GadgetPage::kMaxPathLength)) {
        logError(g_errorLog, "Setup menu: the %s path is longer than %d characters and is refused", what,
                 GadgetPage::kMaxPathLength);
        return false;
    }
    std::snprintf(out, sizeof out, "%s", p);
    return true;
}

}  // namespace

GadgetPage::GadgetPage(RenderContext& renderContext, InputDevice& inputDevice, int width, int height,
                       uint32_t key, float x, float y, float w, float h)
    : context(renderContext), input(inputDevice), screenWidth(width), screenHeight(height), colourKey(key) {
    pageFrame.x = x;
    pageFrame.y = y;
    pageFrame.width = w;
    pageFrame.height = h;
    pageFrame.clip = ClipRect{x, x + w, y, y + h};
    // Reserving the full capacity, which hasRoom never lets the lists pass, means push_back never
    // reallocates these two vectors.
    images.reserve(kMaxImages);
    fonts.reserve(kMaxFonts);
}

GadgetPage::~GadgetPage() = default;

bool GadgetPage::joinPath(char (&out)[kMaxPathLength + 1], const char* path, const char* name) {
    const char* p = path ? path : "";
    const char* n = name ? name : "";
    const size_t pathLength = std::strlen(p);
    // Either slash counts as a separator: "gfx/" gives 4 + 0 + 5 and "gfx" gives 3 + 1 + 5, and
    // both join "a.png" into "gfx/a.png", length 9.
    const bool separated = pathLength > 0 && (p[pathLength - 1] == '/' || p[pathLength - 1] == '\\');
    const size_t length = pathLength + (separated ? 0 : 1) + std::strlen(n);
    if (length > static_cast<size_t>(kMaxPathLength)) {
        logError(g_errorLog, "Setup menu: the file name %s%s%s is longer than %d characters and is refused", p,
                 separated ? "" : "/", n, kMaxPathLength);
        out[0] = '\0';
        return false;
    }
    std::snprintf(out, sizeof out, separated ? "%s%s" : "%s/%s", p, n);
    return true;
}

bool GadgetPage::setSpritePath(const char* path) { return copyPath(spritePath, path, "sprite"); }

bool GadgetPage::setFontPath(const char* path) { return copyPath(fontPath, path, "font"); }

OverlayImage* GadgetPage::findOrLoadImage(const char* name) {
    char fullName[kMaxPathLength + 1];
    if (!joinPath(fullName, spritePath, name)) return nullptr;
    // The lookup runs before the capacity check, so a file already listed is still found when the
    // list is full.
    for (const auto& image : images) {
        if (std::strcmp(image->name(), fullName) == 0) return image.get();
    }
    if (!hasRoom(images, kMaxImages, "image", fullName)) return nullptr;
    // A file that fails to load is still listed, so later requests for the same name find this
    // entry again.
    images.push_back(std::make_unique<OverlayImage>(fullName, context, screenWidth, screenHeight, colourKey));
    return images.back().get();
}

Font* GadgetPage::findOrLoadFont(const char* name) {
    char fullName[kMaxPathLength + 1];
    if (!joinPath(fullName, fontPath, name)) return nullptr;
    for (const auto& font : fonts) {
        if (std::strcmp(font->name(), fullName) == 0) return font.get();
    }
    if (!hasRoom(fonts, kMaxFonts, "font", fullName)) return nullptr;
    fonts.push_back(std::make_unique<Font>(context, fullName, screenWidth, screenHeight));
    return fonts.back().get();
}

MenuSprite* GadgetPage::createSprite(int id, OverlayImage* image, const Placement& placement) {
    // A null image means findOrLoadImage already refused and logged, so this returns null without
    // a second log line.
    if (!image || !hasRoom(sprites, kMaxSprites, "sprite", image->name())) return nullptr;
    // Sprites and texts share this counter, so each number is used once across both lists.
    sprites.push_back(std::make_unique<MenuSprite>(pageFrame, image, id, sequenceCounter++, placement.x,
                                                   placement.y, placement.horizontalAlignment,
                                                   placement.verticalAlignment));
    return sprites.back().get();
}

MenuText* GadgetPage::createText(int id, Font* font, const char* text, const Placement& placement, float spacing,
                                 uint32_t colour) {
    if (!font || !hasRoom(texts, kMaxTexts, "text", text)) return nullptr;
    texts.push_back(std::make_unique<MenuText>(pageFrame, font, id, sequenceCounter++, placement.x, placement.y,
                                               spacing, colour, placement.horizontalAlignment,
                                               placement.verticalAlignment, text));
    return texts.back().get();
}

MenuSprite* GadgetPage::addSprite(int id, const char* imageName, const Placement& placement) {
    return createSprite(id, findOrLoadImage(imageName), placement);
}

MenuText* GadgetPage::addText(int id, const char* fontName, const char* text, const Placement& placement,
                              float spacing, uint32_t colour) {
    return createText(id, findOrLoadFont(fontName), text, placement, spacing, colour);
}

RadioGroup* GadgetPage::addRadioGroup(int id) {
    char name[32];
    std::snprintf(name, sizeof name, "radio group %d", id);
    // Ids are not checked for repeats; findRadioGroup returns the first group with a given id.
    if (!hasRoom(groups, kMaxRadioGroups, "radio group", name)) return nullptr;
    groups.push_back(std::make_unique<RadioGroup>(id));
    return groups.back().get();
}

Button* GadgetPage::addButton(int id, int kind, int groupId) {
    char name[32];
    std::snprintf(name, sizeof name, "button %d", id);
    if (!hasRoom(buttons, kMaxButtons, "button", name)) return nullptr;
    buttons.push_back(std::make_unique<Button>(id, kind));
    Button* added = buttons.back().get();
    // The button is already listed, so a failed group join still returns it; buttonCount() - 1 is
    // its index. An unknown group id joins nothing and logs nothing.
    if (groupId == -1) return added;
    RadioGroup* group = findRadioGroup(groupId);
    if (!group) return added;
    if (!group->addMember(buttonCount() - 1)) {
        logError(g_errorLog, "Setup menu: radio group %d is full (%d members); button %d joins no group", groupId,
                 RadioGroup::kMaxMembers, id);
        return added;
    }
    // This runs after every successful join, so the first member is turned on each time a member
    // is added; the other members are left as they are.
    buttons[static_cast<size_t>(group->member(0))]->turnOn();
    return added;
}

bool GadgetPage::setButtonGadgets(int id, const char* const (&imageNames)[4], const Placement& placement) {
    Button* target = findButton(id);
    if (!target) return false;
    MenuSprite* states[4] = {};
    for (int i = 0; i < 4; ++i) {
        // Each state sprite is made with id -1 at a zero placement, and the button's refresh moves
        // the shown one to the button's anchor. All four images are required here, though Button
        // allows empty hover slots. A refusal part way leaves the sprites already made in the
        // list, unattached.
        states[i] = createSprite(-1, findOrLoadImage(imageNames[i]), Placement{0.0f, 0.0f, 0, 0});
        if (!states[i]) return false;
    }
    target->setSprites(states, placement.x, placement.y, placement.horizontalAlignment,
                       placement.verticalAlignment);
    return true;
}

bool GadgetPage::setButtonText(int id, const char* fontName, const char* text, const Placement& placement,
                               const uint32_t (&colours)[4]) {
    Button* target = findButton(id);
    if (!target) return false;
    // The label is an ordinary text with the button's id, white, at a zero placement; setText's
    // refresh then gives it the anchor and the state colour.
    MenuText* label = addText(id, fontName, text, Placement{0.0f, 0.0f, 0, 0}, 0.0f, 0xFFFFFFFFu);
    if (!label) return false;
    target->setText(label, placement.x, placement.y, placement.horizontalAlignment, placement.verticalAlignment,
                    colours);
    return true;
}

InputField* GadgetPage::addInputField(int id, const char* fontName, const char* label, const char* text,
                                      const Placement& placement, float spacing,
                                      const InputField::Colours& colours) {
    char name[32];
    std::snprintf(name, sizeof name, "input field %d", id);
    // Room for the field is checked before its display text is made, so a full field list adds no
    // text. If the text is refused, no field is added.
    if (!hasRoom(fields, kMaxInputFields, "input field", name)) return nullptr;
    MenuText* display = addText(id, fontName, label, placement, spacing, colours.normal);
    if (!display) return nullptr;
    fields.push_back(std::make_unique<InputField>(id, display, label, text, colours));
    return fields.back().get();
}

void GadgetPage::update(float frameMs, float px, float py, bool click) {
    for (size_t i = 0; i < buttons.size(); ++i) {
        Button& current = *buttons[i];
        // testPointer is true only for a click over the button. Only then are the other members of
        // the first group that holds this index turned off.
        if (current.testPointer(px, py, click)) {
            const int index = static_cast<int>(i);
            for (const auto& group : groups) {
                if (!group->contains(index)) continue;
                for (int m = 0; m < group->memberCount(); ++m) {
                    if (group->member(m) != index) buttons[static_cast<size_t>(group->member(m))]->turnOff();
                }
                break;
            }
        }
        // advance runs for every button, clicked or not, so push timers run and each button
        // refreshes every update.
        current.advance(frameMs);
    }
    for (size_t i = 0; i < fields.size(); ++i) {
        InputField& field = *fields[i];
        // When a field takes focus, every other field that is editing stops.
        if (field.testFocus(px, py, click)) {
            for (size_t j = 0; j < fields.size(); ++j) {
                if (j != i && fields[j]->isEditing()) fields[j]->stopEditing();
            }
        }
        field.edit(frameMs, input);
    }
}

void GadgetPage::flushFonts() {
    for (const auto& font : fonts) {
        if (font->queuedQuads() > 0) font->flush();
    }
}

void GadgetPage::draw() {
    // Both lists are in sequence order: merge them.
    size_t s = 0;
    size_t t = 0;
    bool textQueued = false;
    // Example: for sprite 0, text 1, sprite 2, sprite 0 draws, text 1 is queued, the fonts flush
    // before sprite 2 draws, and nothing is left for the final flush.
    while (s < sprites.size() || t < texts.size()) {
        const bool spriteNext =
            t == texts.size() || (s < sprites.size() && sprites[s]->sequence < texts[t]->sequence);
        if (spriteNext) {
            const MenuSprite& next = *sprites[s++];
            // Hidden items are skipped without a flush, so they do not split a run of queued text.
            if (!next.visible) continue;
            if (textQueued) flushFonts();  // earlier text stays under the sprite
            textQueued = false;
            next.draw();
        } else {
            const MenuText& next = *texts[t++];
            if (!next.visible) continue;
            next.draw();
            textQueued = true;
        }
    }
    // Text at the end of the order is only queued until this flush.
    if (textQueued) flushFonts();
}

Button* GadgetPage::findButton(int id) const {
    for (const auto& b : buttons) {
        if (b->id() == id) return b.get();
    }
    return nullptr;
}

RadioGroup* GadgetPage::findRadioGroup(int id) const {
    for (const auto& g : groups) {
        if (g->id() == id) return g.get();
    }
    return nullptr;
}

RadioGroup* GadgetPage::radioGroup(int index) const {
    // Each index accessor returns null outside 0 to count - 1.
    return index >= 0 && index < radioGroupCount() ? groups[static_cast<size_t>(index)].get() : nullptr;
}

int GadgetPage::indexOfButton(const Button* target) const {
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i].get() == target) return static_cast<int>(i);
    }
    return -1;
}

void GadgetPage::selectInGroup(int groupId, int buttonId) {
    const RadioGroup* group = findRadioGroup(groupId);
    // indexOfButton returns -1 for the null that an unknown id yields.
    const int chosen = indexOfButton(findButton(buttonId));
    if (!group || chosen < 0) return;
    for (int m = 0; m < group->memberCount(); ++m) {
        if (group->member(m) != chosen) buttons[static_cast<size_t>(group->member(m))]->turnOff();
    }
    buttons[static_cast<size_t>(chosen)]->turnOn();
    // Every button is refreshed because refresh otherwise runs only in click and advance, so these
    // state changes would not show until the next update.
    for (const auto& b : buttons) b->refresh();
}

Button* GadgetPage::button(int index) const {
    return index >= 0 && index < buttonCount() ? buttons[static_cast<size_t>(index)].get() : nullptr;
}

MenuSprite* GadgetPage::sprite(int index) const {
    return index >= 0 && index < spriteCount() ? sprites[static_cast<size_t>(index)].get() : nullptr;
}

MenuText* GadgetPage::text(int index) const {
    return index >= 0 && index < textCount() ? texts[static_cast<size_t>(index)].get() : nullptr;
}

InputField* GadgetPage::inputField(int index) const {
    return index >= 0 && index < inputFieldCount() ? fields[static_cast<size_t>(index)].get() : nullptr;
}

OverlayImage* GadgetPage::image(int index) const {
    return index >= 0 && index < imageCount() ? images[static_cast<size_t>(index)].get() : nullptr;
}
