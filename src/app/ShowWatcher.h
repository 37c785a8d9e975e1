// ShowWatcher: --watch. Watches the install's data/ tree and the archive
// file and, between two frames, applies the files saved since: a new World is
// built beside the playing one from the scripts, taking over every object
// whose files did not change (a changed object or texture is loaded afresh),
// and replaces it, placed at the same show time by the engine's own seeking.
// A reload that fails (a script that does not compile, an error logged while
// the new World was built) is undone: the objects go back and the playing
// World plays on untouched. Either way the result is logged, and a failure
// stays on screen (errorText) until a reload succeeds.
//
// Files are told apart by kindOf. Scripts and objects are applied by the
// rebuild; a picture, font or music file is reloaded in place wherever the
// show uses it (a picture it does not use as a texture, a height map, by the
// rebuild); the language texts reload in place; engine.ini applies its live
// settings (setSettings) and says on screen what needs a restart; setup.ini
// is the menu's (it reloads while the menu shows) and the archive applies at
// the next start.
//
// Owned by the Engine for the scene loop; it replaces the World the engine
// holds (the reference given). Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileWatcher.h"

#include "world/World.h"

class SceneObject;
struct Settings;
class SettingsReload;
class ShowBuilder;

class ShowWatcher {
public:
    static constexpr const char* kDataDirectory = "data";

    enum class FileKind {
        kIgnored,        // editors' temporary files and what the show does not read
        kSceneScript,    // scene.ini
        kEffectsScript,  // specialfx.ini
        kObject,         // an object file
        kPicture,        // a texture, HUD or menu picture, or a height map
        kFont,
        kMusic,
        kLanguage,       // the language file
        kEngineScript,   // engine.ini
        kSetupScript,    // setup.ini
        kArchive,        // the archive file: anything in it may have changed
    };
    // The kind of a changed file by its path below the install directory.
    static FileKind kindOf(const char* path, const char* archiveFile);
    static const char* kindName(FileKind kind);

    // Places a new World where the show stands (the engine's seek).
    using Place = std::function<void(World&)>;

    // Watches data/ and, when one is open, the archive file.
    ShowWatcher(std::unique_ptr<World>& world, const ShowBuilder& builder, Place place, const char* archiveFile);

    // Where engine.ini is reloaded to (both outlive the watcher); without them
    // a changed engine.ini applies at the next start.
    void setSettings(SettingsReload* reload, Settings* target) {
        settingsReload = reload;
        settings = target;
    }

    // Between two frames: reads what changed and applies what settled. True
    // when the World was replaced.
    bool applyChanges();
    // Rebuilds the whole show now (everything loaded again). False when it
    // failed and nothing changed.
    bool reloadAll();
    // Applies the files changed (paths below the install directory). True
    // when the World was replaced.
    bool reloadFiles(const std::vector<std::string>& paths);

    // The last reload and its result, e.g. "reloaded data/scripts/scene.ini
    // 12:03:04"; "" before the first.
    const char* lastReloadText() const { return lastText.c_str(); }
    // The failure to show at the top of the frame; "" when the last reload succeeded.
    const char* errorText() const { return failureText.c_str(); }
    // The wall-clock time the last reload took, in milliseconds.
    double lastReloadMs() const { return reloadMs; }
    int reloadCount() const { return reloads; }
    // After each swap: the first frame a reload shows logs how long after
    // the newest of its files was saved it was shown.
    void noteFrameShown();

private:
    bool rebuild(const std::vector<std::string>& paths, bool everything);
    // A reload in place: true when it applied or was refused (said either
    // way), false when the show does not use the file that way.
    bool applyInPlace(const std::string& path, World::Reload result);
    void reloadSettings(const std::string& path);
    // The newest modification time of paths, for the delay noteFrameShown logs.
    void noteSaved(const std::vector<std::string>& paths);
    // The scripts compile without fault; otherwise *failure says where.
    static bool checkScripts(std::string* file, std::string* failure);
    bool isKept(const SceneObject& object, const std::vector<std::string>& paths, bool everything) const;
    void succeed(const std::string& what);
    void fail(const std::string& what, const std::string& reason);

    std::unique_ptr<World>& world;
    const ShowBuilder& builder;
    Place place;
    std::string archive;
    SettingsReload* settingsReload = nullptr;
    Settings* settings = nullptr;
    FileWatcher watcher;
    std::vector<std::string> settled;
    std::string lastText;
    std::string failureText;
    double reloadMs = 0.0;
    int64_t savedNs = -1;  // the newest modification time of the reload waiting for its first frame, -1 none
    int reloads = 0;
};
