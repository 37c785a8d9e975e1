// WorldScripts: the two command scripts that fill the World after it is
// built. The scene script (scene.ini) names the object and texture
// directories, the HUD, the objects of each scene, the scene switches, the
// terrain and the music; the effects script (specialfx.ini) sets the glow
// and lens-blend strengths and adds glows and lens-flare elements. Paths
// are plain prefixes: a name is appended directly, so a path normally ends
// with a slash.
//
// Each runner compiles its script (at most 100 and 20 commands) and applies
// the commands in file order, also when compiling stopped at a faulty line
// (the commands above it apply). Main thread.
#pragma once

class ScriptFile;
class World;

class WorldScripts {
public:
    static constexpr int kSceneCommandLimit = 100;
    static constexpr int kEffectsCommandLimit = 20;
    static constexpr const char* kSceneScript = "data/scripts/scene.ini";
    static constexpr const char* kEffectsScript = "data/scripts/specialfx.ini";

    // Ids in registration order.
    enum SceneCommand {
        kSetObjectPath,
        kSetTexturePath,
        kSetHud,
        kAddObject,
        kAddSceneSwitch,
        kAddTerrain,
        kAddMusic,
        kSceneCommandCount
    };
    enum EffectsCommand { kSetGlowSize, kSetLensBlend, kAddGlow, kAddFlare, kEffectsCommandCount };

    // Whether the script compiled without fault.
    static bool runSceneScript(World& world, const char* fileName);
    static bool runEffectsScript(World& world, const char* fileName);

    // Register each script's commands in id order (also for checking tools).
    static void registerSceneCommands(ScriptFile& script);
    static void registerEffectsCommands(ScriptFile& script);

private:
    static void applySceneCommands(World& world, ScriptFile& script);
    static void applyEffectsCommands(World& world, ScriptFile& script);
};
