// SettingsScript: runs engine.ini over a Settings block at start-up, right
// after the defaults. Each of its eight commands writes its parameters into
// fixed fields in file order, so a later command overwrites an earlier one.
// A missing script leaves the block as it was; after a syntax or parameter
// error the commands of the lines before it still apply. Main thread only.
#pragma once

class ScriptFile;
class VirtualFile;
struct Settings;

class SettingsScript {
public:
    static constexpr int kCommandLimit = 20;

    // Command ids, in registration order.
    enum Command {
        kSetScreenMode,
        kSetCameraProperties,
        kSetFogging,
        kSetTextureProperties,
        kSetGeometrie,
        kSetDebugStates,
        kSetPhysics,
        kSetControls,
        kCommandCount
    };

    // Compiles fileName (through the Archive) and applies its commands to
    // settings. Returns whether the whole script compiled.
    static bool runEngineScript(Settings& settings, const char* fileName);
    // The same over an open file.
    static bool runEngineScriptFrom(Settings& settings, VirtualFile& file);

    // Registers the eight commands in id order (also for checking tools).
    static void registerCommands(ScriptFile& script);

private:
    static void applyCommands(Settings& settings, ScriptFile& script);
};
