// SetupChoices: ties the setup menu to the settings. Creating it builds the
// SetupMenu from its script and preselects the radio buttons of resolution,
// colour depth, shadows and texture quality from the settings; each frame
// turns the Start and Quit buttons into the loop's flags; destroying it
// writes the chosen radio buttons back into the settings, whatever ended the
// menu loop.
//
// Made and destroyed by the menu loop; the settings, RenderContext, Overlay
// and InputDevice must outlive it. Main thread.
#pragma once

#include <memory>

#include "menu/SetupMenu.h"

struct Settings;

class SetupChoices {
public:
    static constexpr int kStartButton = 1050;
    static constexpr int kQuitButton = 1051;

    // Screenshots go to shotDirectory.
    SetupChoices(RenderContext& context, Overlay& overlay, InputDevice& input, int width, int height,
                 const char* scriptFile, Settings& settings, const char* shotDirectory = SetupMenu::kShotDirectory);
    // Writes the choices back (applyChoices), then deletes the menu.
    ~SetupChoices();
    SetupChoices(const SetupChoices&) = delete;
    SetupChoices& operator=(const SetupChoices&) = delete;

    // Updates and draws the menu; Start sets both flags, Quit the quit flag
    // (flags already set stay set).
    void frame(float frameMs, int* startFlag, int* quitFlag);
    // A menu screenshot of the frame just drawn (call it before the swap).
    bool screenshot() { return menu->screenshot(); }
    SetupMenu& setupMenu() const { return *menu; }
    // setup.ini changed while the menu shows: the menu is built again from
    // scriptFile and takes over the present choices (the chosen member of
    // each radio group, the state of toggle buttons) where the new menu has
    // the same group and button. A script with a fault, or one that cannot
    // be read, keeps the present menu (false; the compiler logged file and
    // line).
    bool reloadMenu(const char* scriptFile);
    // The choices of from carried into to, where to has the same group and button.
    static void carryChoices(const GadgetPage& from, GadgetPage& to);

    // The radio buttons whose condition the settings meet are selected; a
    // group none of whose members matches keeps its state.
    static void preselect(GadgetPage& page, const Settings& settings);
    // The chosen members write their settings, in the order of the table, so
    // shadows on overrides the colour and depth bits chosen before it. A
    // button the page lacks counts as not chosen.
    static void applyChoices(const GadgetPage& page, Settings& settings);

private:
    RenderContext& context;
    Overlay& overlay;
    InputDevice& input;
    int width;
    int height;
    MenuOptions options;
    Settings& settings;
    std::unique_ptr<SetupMenu> menu;
};
