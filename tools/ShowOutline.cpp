/*
 * Fills a ShowOutline from the install directory. It points the global archive at a local Archive,
 * opening the engine's archive file when it exists. It runs the engine script over default
 * settings to get the animation speed. It then compiles the scene script and walks its commands
 * for the latest scene switch and the last music entry. The previous global archive is put back
 * before either return.
 */
#include "tools/ShowOutline.h"

#include <algorithm>
#include <filesystem>

#include "app/Engine.h"
#include "app/SettingsScript.h"
#include "core/Settings.h"
#include "resources/Archive.h"
#include "script/ScriptFile.h"
#include "world/WorldScripts.h"
#include "world/WorldTimeline.h"

bool ShowOutline::read(ShowOutline* outline, std::string* error) {
    Archive archive;
    Archive* previous = g_archive;
    g_archive = &archive;
    if (std::filesystem::exists(Engine::kArchiveFile)) archive.openArchive(Engine::kArchiveFile);

    Settings settings;
    settings.setDefaults();
    SettingsScript::runEngineScript(settings, Engine::kEngineScript);
    outline->animSpeed = settings.animspeed;

    ScriptFile script;
    WorldScripts::registerSceneCommands(script);
    const bool compiled = script.compile(WorldScripts::kSceneScript, WorldScripts::kSceneCommandLimit);
    float lastSwitch = 0.0f;
    while (const ScriptCommand* command = script.next()) {
        const ScriptCommand::Parameter* p = command->parameters;
        if (command->commandId == WorldScripts::kAddSceneSwitch) {
            // Seconds become milliseconds, and the maximum is kept rather than the last listed, so
            // switches out of order still give the show's end.
            lastSwitch = std::max(lastSwitch, p[1].floatValue * 1000.0f);
        } else if (command->commandId == WorldScripts::kAddMusic) {
            // Each AddMusic overwrites the one before, so the last in the script wins.
            outline->hasMusic = true;
            outline->music = p[0].stringValue;
            outline->musicStartMs = p[1].floatValue;
            outline->musicLoop = p[2].boolValue != 0;
        }
    }
    g_archive = previous;
    // A compile that fails partway still counts as read when it produced commands; only a failed
    // compile with nothing to walk is an error.
    if (!compiled && script.commandCount() == 0) {
        *error = std::string("cannot read ") + WorldScripts::kSceneScript;
        return false;
    }
    // Switch times are scaled by animspeed / 25, as the timeline steps them.
    const float scale = WorldTimeline::scale(1.0f, outline->animSpeed);
    // A scale of 2 turns a last switch at 10 s (10000) into 5000 ms; a zero or negative scale
    // gives 0 instead of a division.
    outline->lengthMs = scale > 0.0f ? lastSwitch / scale : 0.0f;
    return true;
}
