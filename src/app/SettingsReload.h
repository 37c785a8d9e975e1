// SettingsReload: engine.ini changed while the engine runs. The script runs
// again over the defaults into a fresh block; only when it compiled without a
// fault do the settings that can change while running go into the engine's
// block and the World at once: free camera controls, speeds and lens,
// letterbox, fog and background, debug displays, animation speed, gravity,
// terrain bias. A change of a setting the running devices and loaded objects
// were made with (the screen mode, the texture settings, the geometry paths
// and shadows) takes a restart: restartText names what changed, compared with
// the engine.ini the engine started from, until it matches again.
//
// Made by the engine after start-up ran engine.ini; main thread.
#pragma once

#include "core/Settings.h"

class World;

class SettingsReload {
public:
    static constexpr int kMaxTextLength = 159;

    // fromScript: the block as engine.ini left it at start-up (before the
    // setup menu and the command line changed it).
    explicit SettingsReload(const Settings& fromScript);

    // Runs fileName into a fresh block. False, with nothing changed, when it
    // did not compile (the compiler has logged the file and line). Else the
    // live settings go into settings and world (null: none yet), a needed
    // restart is logged, and true.
    bool reload(const char* fileName, Settings& settings, World* world);
    // "engine.ini: the screen mode needs a restart" and the like after a
    // reload that changed such settings; "" when none differs from start-up.
    const char* restartText() const { return restart; }
    bool needsRestart() const { return restart[0] != 0; }

    // The live settings of from written into to; the rest of to stays.
    static void copyLiveSettings(const Settings& from, Settings& to);

private:
    Settings startUp;
    char restart[kMaxTextLength + 1] = {};
};
