/*
 * Binds the scene and effects script commands to World calls. Each runner hands runScript its
 * command limit, a function that registers the command names and parameter types, and a function
 * that walks the compiled commands and calls the matching World method. A command's id is its
 * place in registration order, so the registerCommand calls must stay in the header's enum order
 * or every switch below dispatches to the wrong World method.
 */
#include "world/WorldScripts.h"

#include "environment/TerrainPatch.h"
#include "script/ScriptFile.h"
#include "script/ScriptRun.h"
#include "world/World.h"

bool WorldScripts::runSceneScript(World& world, const char* fileName) {
    return runScript(world, fileName, kSceneCommandLimit, registerSceneCommands, applySceneCommands);
}

void WorldScripts::registerSceneCommands(ScriptFile& script) {
    // Reserving exactly the enum's count keeps the registered commands in step with the ids.
    script.reserve(kSceneCommandCount);
    script.registerCommand("SetObjectPath", {kParamString});
    script.registerCommand("SetTexturePath", {kParamString});
    script.registerCommand("SetHUD", {kParamString, kParamString, kParamString, kParamString});
    // The script gives three values; addObject's fourth argument, the total, comes from counting
    // below.
    script.registerCommand("AddObject", {kParamInt, kParamString, kParamFloat});
    script.registerCommand("AddSceneSwitch", {kParamInt, kParamFloat, kParamFloat, kParamFloat});
    script.registerCommand("AddTerrain", {kParamString, kParamString, kParamString, kParamFloat, kParamFloat,
                                          kParamFloat, kParamFloat, kParamFloat, kParamFloat, kParamFloat});
    script.registerCommand("AddMusic", {kParamString, kParamFloat, kParamBool});
}

void WorldScripts::applySceneCommands(World& world, ScriptFile& script) {
    // Counted before any command runs, so the progress bar's fraction is right from the first
    // object: with 8 AddObject lines, every addObject call receives 8.
    const int total = script.countOf(kAddObject);
    while (const ScriptCommand* command = script.next()) {
        const ScriptCommand::Parameter* p = command->parameters;
        switch (command->commandId) {
            case kSetObjectPath: world.setObjectPath(p[0].stringValue); break;
            case kSetTexturePath: world.setTexturePath(p[0].stringValue); break;
            case kSetHud:
                world.setHud(p[0].stringValue, p[1].stringValue, p[2].stringValue, p[3].stringValue);
                break;
            // A refused object (full scene, long name) is logged by World and its result ignored,
            // so the script goes on with the next command.
            case kAddObject: world.addObject(p[0].intValue, p[1].stringValue, p[2].floatValue, total); break;
            case kAddSceneSwitch:
                world.addSceneSwitch(p[0].intValue, p[1].floatValue, p[2].floatValue, p[3].floatValue);
                break;
            case kAddTerrain: {
                // The six extent values are parameters 3 to 8 in script order, and the detail
                // repeat is the last, parameter 9.
                const TerrainExtent extent{p[3].floatValue, p[4].floatValue, p[5].floatValue,
                                           p[6].floatValue, p[7].floatValue, p[8].floatValue};
                world.addTerrain(p[0].stringValue, p[1].stringValue, p[2].stringValue, extent, p[9].floatValue);
                break;
            }
            // Any non-zero boolValue turns on looping.
            case kAddMusic: world.addMusic(p[0].stringValue, p[1].floatValue, p[2].boolValue != 0); break;
            // Ids outside the enum are skipped without effect.
            default: break;
        }
    }
}

bool WorldScripts::runEffectsScript(World& world, const char* fileName) {
    return runScript(world, fileName, kEffectsCommandLimit, registerEffectsCommands, applyEffectsCommands);
}

void WorldScripts::registerEffectsCommands(ScriptFile& script) {
    script.reserve(kEffectsCommandCount);
    script.registerCommand("SetGlowSize", {kParamFloat});
    script.registerCommand("SetLensBlend", {kParamFloat, kParamFloat});
    script.registerCommand("AddGlow", {kParamString});
    // Parameter order matches addFlare: texture, size, position, red, green, blue, intensity.
    script.registerCommand("AddFlare",
                           {kParamString, kParamFloat, kParamFloat, kParamFloat, kParamFloat, kParamFloat, kParamFloat});
}

void WorldScripts::applyEffectsCommands(World& world, ScriptFile& script) {
    while (const ScriptCommand* command = script.next()) {
        const ScriptCommand::Parameter* p = command->parameters;
        switch (command->commandId) {
            case kSetGlowSize: world.setGlowSize(p[0].floatValue); break;
            case kSetLensBlend: world.setLensBlend(p[0].floatValue, p[1].floatValue); break;
            case kAddGlow: world.addGlow(p[0].stringValue); break;
            case kAddFlare:
                world.addFlare(p[0].stringValue, p[1].floatValue, p[2].floatValue, p[3].floatValue, p[4].floatValue,
                               p[5].floatValue, p[6].floatValue);
                break;
            default: break;
        }
    }
}
