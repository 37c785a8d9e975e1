/*
 * Watches the data directory and the archive for saved files and applies each settled change to
 * the running show. reloadFiles sorts the paths by kindOf. Pictures, fonts and music are offered
 * to the World in place, language files and engine settings reload on their own, and the other
 * kinds are gathered for rebuild. rebuild checks the scene and effects scripts and builds a new
 * World beside the playing one, taking unchanged objects over. It swaps the new World in only when
 * no error was logged. succeed and fail set the on-screen texts, and noteSaved with noteFrameShown
 * time each save until its first shown frame.
 */
#include "app/ShowWatcher.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <sys/stat.h>

#include "app/SettingsReload.h"
#include "app/ShowBuilder.h"
#include "core/ErrorLog.h"
#include "core/ErrorTap.h"
#include "core/LoadMemoryScope.h"
#include "render/RenderContext.h"
#include "render/TextureRegistry.h"
#include "resources/TextTable.h"
#include "scene/SceneObject.h"
#include "script/ScriptFile.h"
#include "world/World.h"
#include "world/WorldScripts.h"

namespace {

constexpr const char* kEngineScript = "data/scripts/engine.ini";
constexpr const char* kSetupScript = "data/scripts/setup.ini";
constexpr const char* kLanguageDirectory = "data/languages/";
constexpr int kNamedFiles = 3;  // a message names this many files, then counts the rest

bool endsWith(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// Only a dot after the last slash starts an extension, so "data/v1.2/readme" has none. Capitals
// are lowered, so "SKY.TGA" gives "tga".
std::string lowerExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext;
}

// The files a message names: "a, b, c and 2 more".
std::string describe(const std::vector<std::string>& paths) {
    std::string text;
    const int count = static_cast<int>(paths.size());
    for (int i = 0; i < count && i < kNamedFiles; ++i) {
        if (i > 0) text += ", ";
        text += paths[static_cast<size_t>(i)];
    }
    if (count > kNamedFiles) text += " and " + std::to_string(count - kNamedFiles) + " more";
    return text;
}

// Local wall-clock time as HH:MM:SS, appended to the success text.
std::string clockText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

}  // namespace

ShowWatcher::FileKind ShowWatcher::kindOf(const char* rawPath, const char* archiveFile) {
    if (!rawPath) return FileKind::kIgnored;
    // Leading "./" prefixes are stripped so the path compares equal to the fixed script and
    // directory paths.
    std::string path = rawPath;
    while (path.compare(0, 2, "./") == 0) path.erase(0, 2);
    // The archive is tested before the name filter, so it is recognised whatever its name looks
    // like.
    if (archiveFile && archiveFile[0] && path == archiveFile) return FileKind::kArchive;
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Editors' backups, swap and temporary files.
    if (name.empty() || name[0] == '.' || name[0] == '#' || name.back() == '~') return FileKind::kIgnored;
    // Exact script paths are tested before extensions. A language file needs both the directory
    // prefix and a txt extension, so "./data/languages/EN.TXT" qualifies while a txt elsewhere is
    // ignored.
    if (path == WorldScripts::kSceneScript) return FileKind::kSceneScript;
    if (path == WorldScripts::kEffectsScript) return FileKind::kEffectsScript;
    if (path == kEngineScript) return FileKind::kEngineScript;
    if (path == kSetupScript) return FileKind::kSetupScript;
    const std::string ext = lowerExtension(path);
    if (path.compare(0, std::strlen(kLanguageDirectory), kLanguageDirectory) == 0 && ext == "txt") {
        return FileKind::kLanguage;
    }
    if (ext == "fob") return FileKind::kObject;
    if (ext == "bmp" || ext == "tga" || ext == "jpg" || ext == "jpeg" || ext == "fan") return FileKind::kPicture;
    if (ext == "fnt") return FileKind::kFont;
    if (ext == "ogg" || ext == "mp3" || ext == "wav" || ext == "mod" || ext == "xm" || ext == "s3m" || ext == "it") {
        return FileKind::kMusic;
    }
    return FileKind::kIgnored;
}

const char* ShowWatcher::kindName(FileKind kind) {
    switch (kind) {
        case FileKind::kSceneScript: return "scene script";
        case FileKind::kEffectsScript: return "effects script";
        case FileKind::kObject: return "object";
        case FileKind::kPicture: return "picture";
        case FileKind::kFont: return "font";
        case FileKind::kMusic: return "music";
        case FileKind::kLanguage: return "language file";
        case FileKind::kEngineScript: return "engine settings";
        case FileKind::kSetupScript: return "setup menu script";
        case FileKind::kArchive: return "archive";
        case FileKind::kIgnored: break;
    }
    return "ignored";
}

ShowWatcher::ShowWatcher(std::unique_ptr<World>& playing, const ShowBuilder& showBuilder, Place placeWorld,
                         const char* archiveFile)
    : world(playing), builder(showBuilder), place(std::move(placeWorld)), archive(archiveFile ? archiveFile : "") {
    watcher.watchTree(kDataDirectory);
    if (!archive.empty()) watcher.watchFile(archive.c_str());
    logMessage(g_errorLog, "Watching %s/%s%s for saved files", kDataDirectory, archive.empty() ? "" : " and ",
               archive.c_str());
}

bool ShowWatcher::applyChanges() {
    const double now = FileWatcher::clockMs();
    watcher.poll(now);
    // A frame with nothing pending skips takeSettled. settled is a member reused across frames, so
    // it is cleared first.
    if (!watcher.hasPending()) return false;
    settled.clear();
    if (watcher.takeSettled(now, settled) == 0) return false;
    return reloadFiles(settled);
}

// Passes no paths with everything set. No object is kept, every shared texture is withdrawn, and
// musicChanged starts true.
bool ShowWatcher::reloadAll() { return rebuild({}, true); }

bool ShowWatcher::reloadFiles(const std::vector<std::string>& paths) {
    std::vector<std::string> applied;
    for (const std::string& path : paths) {
        const FileKind kind = kindOf(path.c_str(), archive.c_str());
        // The return value reports only a rebuild. An in-place, language or settings reload
        // returns false even when it applied.
        switch (kind) {
            case FileKind::kIgnored: break;
            // Pictures, fonts and music change in place where they are used; one
            // the show does not use as such (a height map) rebuilds the show.
            case FileKind::kPicture:
                // applyInPlace returns false only for kNotUsed, which sends the path on to
                // rebuild.
                if (!applyInPlace(path, world->reloadTexture(path.c_str()))) applied.push_back(path);
                break;
            case FileKind::kFont:
                if (!applyInPlace(path, world->reloadFont(path.c_str()))) applied.push_back(path);
                break;
            case FileKind::kMusic:
                if (!applyInPlace(path, world->reloadMusic(path.c_str()))) applied.push_back(path);
                break;
            case FileKind::kLanguage:
                if (g_textTable && g_textTable->reload(path.c_str())) {
                    noteSaved({path});
                    succeed(path);
                } else {
                    fail(path, "cannot be read; the previous texts stay");
                }
                break;
            case FileKind::kEngineScript: reloadSettings(path); break;
            case FileKind::kSetupScript:
                logMessage(g_errorLog, "%s changed: the setup menu reads it while it shows", path.c_str());
                break;
            case FileKind::kArchive:
                // Open under every file the show read from it.
                logMessage(g_errorLog, "%s changed (%s): it applies when the engine starts again", path.c_str(),
                           kindName(kind));
                // Sets lastText without touching failureText, so an earlier failure stays shown.
                lastText = path + " needs a restart";
                break;
            // Objects and the scene and effects scripts land here and always go through rebuild.
            default: applied.push_back(path); break;
        }
    }
    if (applied.empty()) return false;
    return rebuild(applied, false);
}

bool ShowWatcher::applyInPlace(const std::string& path, World::Reload result) {
    // true means handled. kApplied and kRefused both keep the path out of the rebuild; kRefused
    // also reports a failure.
    switch (result) {
        case World::Reload::kApplied:
            noteSaved({path});
            succeed(path);
            return true;
        case World::Reload::kRefused: fail(path, "refused; the show keeps the previous one"); return true;
        case World::Reload::kNotUsed: break;
    }
    return false;
}

void ShowWatcher::reloadSettings(const std::string& path) {
    // Without both a SettingsReload and a Settings pointer, the change is only announced as
    // needing a restart.
    if (!settingsReload || !settings) {
        logMessage(g_errorLog, "%s changed: it applies when the engine starts again", path.c_str());
        lastText = path + " needs a restart";
        return;
    }
    if (!settingsReload->reload(path.c_str(), *settings, world.get())) {
        fail(path, "does not compile; the settings stay");
        return;
    }
    noteSaved({path});
    succeed(path);
    // What only a restart applies stays on screen until the next reload.
    if (settingsReload->needsRestart()) failureText = settingsReload->restartText();
}

void ShowWatcher::noteSaved(const std::vector<std::string>& paths) {
    // Example: files modified at 10.5 s and 12.25 s give 12250000000 ns. If no file can be stat-ed
    // the value stays 0, and noteFrameShown then logs nothing.
    savedNs = 0;
    for (const std::string& path : paths) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) continue;
        savedNs = std::max<int64_t>(savedNs, int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec);
    }
}

// An object is taken over when neither its file nor a texture it loaded changed.
bool ShowWatcher::isKept(const SceneObject& object, const std::vector<std::string>& paths, bool everything) const {
    // A whole reload takes no object over.
    if (everything) return false;
    for (const std::string& path : paths) {
        // An object matches by its name alone or as the last part of a path, so
        // "data/objects/ship.fob" matches an object named "ship.fob".
        if (path == object.name() || endsWith(path, ("/" + object.name()).c_str())) return false;
        const std::span<const std::string> textures = object.textureFiles();
        if (std::find(textures.begin(), textures.end(), path) != textures.end()) return false;
    }
    return true;
}

bool ShowWatcher::checkScripts(std::string* file, std::string* failure) {
    struct Check {
        const char* file;
        int limit;
        void (*registerCommands)(ScriptFile&);
    };
    const Check checks[] = {
        {WorldScripts::kSceneScript, WorldScripts::kSceneCommandLimit, WorldScripts::registerSceneCommands},
        {WorldScripts::kEffectsScript, WorldScripts::kEffectsCommandLimit, WorldScripts::registerEffectsCommands},
    };
    for (const Check& check : checks) {
        // The tap counts errors logged during this compile, so a script that compiles but logs an
        // error still fails.
        const ErrorTap tap(g_errorLog);
        // Each script gets a fresh ScriptFile with only its own commands registered.
        ScriptFile script;
        check.registerCommands(script);
        const bool compiled = script.compile(check.file, check.limit);
        if (!compiled || tap.errorCount() > 0) {
            *file = check.file;
            *failure = tap.firstError().empty() ? "does not compile" : tap.firstError();
            return false;
        }
    }
    return true;
}

bool ShowWatcher::rebuild(const std::vector<std::string>& paths, bool everything) {
    const double began = FileWatcher::clockMs();
    const std::string what = everything ? std::string("the whole show") : describe(paths);
    // The memory the old World frees is handed back once the reload is over.
    const LoadMemoryScope loading;
    ++reloads;

    std::string failure;
    std::string script;
    // Scripts are checked before anything is withdrawn or built, so a broken script leaves the
    // textures and the playing World as they are.
    if (!checkScripts(&script, &failure)) {
        // Nothing was built: the playing World is untouched.
        reloadMs = FileWatcher::clockMs() - began;
        fail(script, failure);
        return false;
    }

    bool musicChanged = everything;
    // A whole reload withdraws every shared texture, so the new World reads them all again.
    if (everything) world->renderContext().textureRegistry().withdrawAllShared();
    for (const std::string& path : paths) {
        const FileKind kind = kindOf(path.c_str(), archive.c_str());
        if (kind == FileKind::kMusic) musicChanged = true;
        // A changed picture or font is read again, not shared from what holds the old one.
        if (kind == FileKind::kPicture || kind == FileKind::kFont) {
            world->renderContext().textureRegistry().withdrawShared(path);
        }
    }

    std::unique_ptr<World> next;
    int errors = 0;
    {
        const ErrorTap tap(g_errorLog);
        // The tap covers the whole build, so any error logged while loading rejects the new World.
        next = builder.buildBeside(*world, [&](const SceneObject& o) { return isKept(o, paths, everything); });
        errors = tap.errorCount();
        failure = tap.firstError();
    }
    if (errors > 0) {
        // Undone: what was taken over goes back, the rest of the new World goes.
        next->returnAdopted();
        next.reset();
        reloadMs = FileWatcher::clockMs() - began;
        fail(what, failure);
        return false;
    }
    // Read before the swap: the number of objects taken over from the old World.
    const int taken = next->adoptedCount();
    // The second argument is true only when no music file changed and this is not a whole reload.
    // The old World is still alive at this point.
    next->openMusic(world.get(), !musicChanged);
    world = std::move(next);  // the previous World goes
    // The Place callback given at construction receives the new World after the swap.
    place(*world);
    reloadMs = FileWatcher::clockMs() - began;
    logMessage(g_errorLog, "Reloaded %s in %.0f ms (%d of %d objects kept)", what.c_str(), reloadMs, taken,
               world->objectCount());
    // The save time is stamped only after success, for noteFrameShown to measure.
    noteSaved(paths);
    succeed(what);
    return true;
}

void ShowWatcher::succeed(const std::string& what) {
    lastText = "reloaded " + what + " " + clockText();
    failureText.clear();
}

void ShowWatcher::fail(const std::string& what, const std::string& reason) {
    logError(g_errorLog, "Reload of %s failed: %s; the previous show plays on", what.c_str(), reason.c_str());
    std::fprintf(stderr, "[E] Reload of %s failed: %s; the previous show plays on\n", what.c_str(), reason.c_str());
    // failureText stays until a later succeed, while lastText may be overwritten by other
    // messages.
    failureText = what + ": " + reason + " (kept the previous show)";
    lastText = failureText;
}

void ShowWatcher::noteFrameShown() {
    // -1 means already reported, so the latency is logged once per reload. 0 means no save time
    // was known, and only resets the state.
    if (savedNs < 0) return;
    if (savedNs > 0) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        // Example: a save at 100.200 s shown at 100.950 s logs 750 ms.
        const double ms = static_cast<double>(int64_t(now.tv_sec) * 1000000000 + now.tv_nsec - savedNs) / 1e6;
        logMessage(g_errorLog, "The reload shows %.0f ms after the save (the reload took %.0f ms)", ms, reloadMs);
    }
    savedNs = -1;
}
