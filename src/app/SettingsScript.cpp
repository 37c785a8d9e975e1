/*
 * Reads engine.ini into a Settings block. registerCommands declares each command's name and
 * parameter types, and applyCommands walks the parsed commands in file order and writes their
 * parameters into the block. A command may appear any number of times and the last one wins; a
 * command absent from the file leaves its fields as the block held them. After all commands the
 * texture filter is checked against its table's range.
 */
#include "app/SettingsScript.h"

#include "core/ErrorLog.h"
#include "core/Settings.h"
#include "script/ScriptFile.h"
#include "script/ScriptRun.h"

namespace {

// The texture filter indexes the filter-mode table, which has the modes 0 to 5.
constexpr int kMinTextureFilter = 0;
constexpr int kMaxTextureFilter = 5;

}  // namespace

bool SettingsScript::runEngineScript(Settings& settings, const char* fileName) {
    // Both entry points hand the same limit and callbacks to runScript; they differ only in taking
    // a file name or a VirtualFile.
    return runScript(settings, fileName, kCommandLimit, registerCommands, applyCommands);
}

bool SettingsScript::runEngineScriptFrom(Settings& settings, VirtualFile& file) {
    return runScript(settings, file, kCommandLimit, registerCommands, applyCommands);
}

void SettingsScript::registerCommands(ScriptFile& script) {
    script.reserve(kCommandCount);
    // Each list gives the types of a command's parameters in order, and applyCommands reads p[i]
    // through the matching member, so a change here needs the same change there. SetScreenMode,
    // for example, takes a bool, five ints and two bools.
    script.registerCommand("SetScreenMode", {kParamBool, kParamInt, kParamInt, kParamInt, kParamInt, kParamInt,
                                             kParamBool, kParamBool});
    script.registerCommand("SetCameraProperties", {kParamFloat, kParamFloat, kParamFloat});
    script.registerCommand("SetFogging", {kParamBool, kParamBool, kParamInt, kParamInt, kParamFloat});
    script.registerCommand("SetTextureProperties",
                           {kParamInt, kParamInt, kParamBool, kParamInt, kParamFloat, kParamInt, kParamBool});
    script.registerCommand("SetGeometrie",
                           {kParamBool, kParamFloat, kParamFloat, kParamBool, kParamBool, kParamBool, kParamBool});
    script.registerCommand("SetDebugStates", {kParamBool, kParamBool, kParamBool, kParamFloat});
    script.registerCommand("SetPhysics", {kParamFloat, kParamFloat});
    script.registerCommand("SetControls", {kParamInt, kParamInt, kParamInt, kParamInt, kParamInt, kParamInt,
                                           kParamFloat, kParamFloat, kParamBool});
}

void SettingsScript::applyCommands(Settings& s, ScriptFile& script) {
    while (const ScriptCommand* command = script.next()) {
        const ScriptCommand::Parameter* p = command->parameters;
        // A bool parameter is true for any nonzero value.
        auto flag = [p](int i) { return p[i].boolValue != 0; };
        switch (command->commandId) {
            case kSetScreenMode:
                s.fullscreen = flag(0);
                s.screenwidth = p[1].intValue;
                s.screenheight = p[2].intValue;
                s.colorbits = p[3].intValue;
                s.depthbits = p[4].intValue;
                s.stencilbits = p[5].intValue;
                // letterbox comes in with SetScreenMode although it is a live setting.
                s.letterbox = flag(6);
                s.vsync = flag(7);
                break;
            case kSetCameraProperties:
                s.nearplane = p[0].floatValue;
                s.farplane = p[1].floatValue;
                s.openangle = p[2].floatValue;
                break;
            case kSetFogging:
                s.clearbackground = flag(0);
                s.fogging = flag(1);
                // backgroundcolor and fogcolor stay packed ints here; SettingsOptions splits them
                // into channels.
                s.backgroundcolor = p[2].intValue;
                s.fogcolor = p[3].intValue;
                s.fogintensity = p[4].floatValue;
                break;
            case kSetTextureProperties:
                s.texturebits = p[0].intValue;
                s.texturereduction = p[1].intValue;
                s.texturecompression = flag(2);
                s.texturefilter = p[3].intValue;
                s.mipmapbias = p[4].floatValue;
                s.colorkey = p[5].intValue;
                s.texturesharing = flag(6);
                break;
            case kSetGeometrie:
                s.trianglestrips = flag(0);
                s.lodbias = p[1].floatValue;
                s.terrainbias = p[2].floatValue;
                s.compiledarrays = flag(3);
                s.vertexbuffers = flag(4);
                s.displaylists = flag(5);
                s.shadows = flag(6);
                // These three have no parameter: each SetGeometrie sets wireframe off, closevolume
                // on and pntesselation 0, whatever they were before.
                s.wireframe = false;
                s.closevolume = true;
                s.pntesselation = 0;
                break;
            case kSetDebugStates:
                s.stats = flag(0);
                s.boundaryboxes = flag(1);
                s.nodes = flag(2);
                s.jointsize = p[3].floatValue;
                break;
            case kSetPhysics:
                s.animspeed = p[0].floatValue;
                s.gravity = p[1].floatValue;
                break;
            case kSetControls:
                // The six key fields take the ints as written; no range is checked here.
                s.keyforward = p[0].intValue;
                s.keybackward = p[1].intValue;
                s.keyleft = p[2].intValue;
                s.keyright = p[3].intValue;
                s.keyup = p[4].intValue;
                s.keydown = p[5].intValue;
                s.movespeed = p[6].floatValue;
                s.mousespeed = p[7].floatValue;
                s.invertmouse = flag(8);
                break;
            // Other command ids are ignored.
            default:
                break;
        }
    }
    // Settings that index a mode table must stay inside it; anything else
    // goes on as written (the display device decides what sizes it gets).
    if (s.texturefilter < kMinTextureFilter || s.texturefilter > kMaxTextureFilter) {
        // Checked after the loop, so only the final value counts; the default comes from a freshly
        // defaulted block.
        Settings defaults{};
        defaults.setDefaults();
        // Example: a filter of 7 is logged and replaced by the default block's filter.
        logError(g_errorLog, "Texture filter %d is not a mode from %d to %d; using %d", s.texturefilter,
                   kMinTextureFilter, kMaxTextureFilter, defaults.texturefilter);
        s.texturefilter = defaults.texturefilter;
    }
}
