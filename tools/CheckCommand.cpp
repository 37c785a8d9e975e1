/*
 * Checks a show's data without playing it. runCheck picks the install directory, or the folder of
 * an archive, and then a CheckRun runs the checks in a fixed order. For its lifetime the CheckRun
 * installs its own error log, archive and text table as the engine's globals. The archive is
 * verified first so that exists() finds its entries. Next the language file is loaded and
 * installed as the text table, and then the scripts are compiled and walked. Engine messages reach
 * a list through the log's sink, and each check empties that list before and after the engine call
 * it blames. Problems are printed and counted as found; warnings are printed but not counted.
 */
#include "tools/CheckCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "app/SettingsScript.h"
#include "core/ErrorLog.h"
#include "menu/SetupMenu.h"
#include "render/Picture.h"
#include "render/PictureReader.h"
#include "resources/Archive.h"
#include "resources/FileType.h"
#include "resources/TextReport.h"
#include "resources/TextTable.h"
#include "resources/VirtualFile.h"
#include "scene/SceneObject.h"
#include "script/ScriptFile.h"
#include "tools/ToolTexts.h"
#include "world/WorldScripts.h"

// A null-terminated list; checkLanguage walks it until the null entry.
extern const char* const kEngineTextIds[];  // generated from the engine's sources at build time

namespace fs = std::filesystem;

namespace {

// Exit status for a usage error, as against 1 for a check that found problems.
constexpr int kUsage = 2;
// Relative paths, so they resolve against the install directory only after enter() has made it the
// working directory.
constexpr const char* kLanguageFile = "data/languages/language_eng.txt";
constexpr const char* kEngineScript = "data/scripts/engine.ini";
constexpr const char* kSetupScript = "data/scripts/setup.ini";
// Handed to every picture read and every animation-frame read below as the same limit.
constexpr int kTextureSideLimit = 4096;

// One run: the working directory, the archive and the log are the engine's
// process-wide state, so the run installs its own and puts the old ones back.
class CheckRun {
public:
    // The log gets its sink before it is installed, so every message logged through g_errorLog
    // during the run reaches collect. The text table is saved here although only checkLanguage
    // replaces it, so the destructor can restore all three alike.
    CheckRun() : log(nullptr) {
        log.setSink(collect, this);
        previousLog = g_errorLog;
        previousArchive = g_archive;
        previousTexts = g_textTable;
        g_errorLog = &log;
        g_archive = &archive;
    }
    // The body runs before the members are destroyed, so the globals point back at the old objects
    // while log, archive and texts still exist. The directory is restored only if enter() recorded
    // one.
    ~CheckRun() {
        g_errorLog = previousLog;
        g_archive = previousArchive;
        g_textTable = previousTexts;
        if (!previousDirectory.empty()) {
            std::error_code ignored;
            fs::current_path(previousDirectory, ignored);
        }
    }
    // Not copyable: the globals point at this object's members, and the log's sink points at this.
    CheckRun(const CheckRun&) = delete;
    CheckRun& operator=(const CheckRun&) = delete;

    // Records the current directory first, even when directory is empty, so the destructor can
    // return there. An empty directory means stay put and cannot fail. A failure to change
    // directory is itself a counted problem, reported without a line.
    bool enter(const fs::path& directory) {
        std::error_code error;
        previousDirectory = fs::current_path(error);
        if (directory.empty()) return true;
        fs::current_path(directory, error);
        if (error) problem(directory.string(), -1, "cannot enter the directory: " + error.message());
        return !error;
    }

    void verifyArchive(const char* name);
    void checkLanguage();
    void checkScripts();
    int problems() const { return problemCount; }

private:
    // Sink for the run's log. It keeps only messages whose severity counts as a problem, for
    // takeLogged or compile to claim later; other messages are dropped.
    static void collect(void* user, const char* text, Severity severity) {
        if (isProblem(severity)) {
            static_cast<CheckRun*>(user)->logged.emplace_back(text);
        }
    }
    // Prints one problem and counts it; a negative line prints the file alone. Every counted
    // problem passes through here, and runCheck's exit status depends on the count.
    void problem(const std::string& file, int line, const std::string& text) {
        if (line >= 0) {
            std::printf("%s line %d: %s\n", file.c_str(), line, text.c_str());
        } else {
            std::printf("%s: %s\n", file.c_str(), text.c_str());
        }
        ++problemCount;
    }
    // What the engine logged since the last call, joined, and forgotten.
    std::string takeLogged() {
        // For logged "a" and "b" this yields "a; b". With nothing logged it yields "", and callers
        // also call it just to discard stale messages.
        std::string joined;
        for (const std::string& text : logged) joined += (joined.empty() ? "" : "; ") + text;
        logged.clear();
        return joined;
    }
    // Looks in the opened archive first, then on disk relative to the working directory; a file
    // found in either counts as present.
    bool exists(const char* name) const {
        struct stat status;
        return archive.findEntry(name, nullptr) || ::stat(name, &status) == 0;
    }
    bool compile(ScriptFile& script, const char* name, int limit);
    void walkSceneScript(ScriptFile& script, const char* name);
    void walkEffectsScript(ScriptFile& script, const char* name);
    void resolve(const char* script, const ScriptCommand& command, const char* what, const std::string& file) {
        resolveAt(script, command.line, what, file);
    }
    // line -1: the problem belongs to the whole file (an object naming a picture).
    void resolveAt(const std::string& place, int line, const char* what, const std::string& file);
    std::string readPicture(VirtualFile& file, int type);
    void loadObject(const char* script, const ScriptCommand& command, const std::string& directory,
                    const std::string& textureDirectory, const char* name);
    int languageLineOf(const char* identifier);

    ErrorLog log;
    Archive archive;
    TextTable texts;
    // Engine messages not yet claimed; collect fills the list, and takeLogged and compile empty
    // it.
    std::vector<std::string> logged;
    // Object paths already loaded, so an object named by several AddObject commands is loaded once
    // and its textures are checked once.
    std::set<std::string> loadedObjects;
    // Empty until enter() records the directory to return to.
    fs::path previousDirectory;
    ErrorLog* previousLog;
    Archive* previousArchive;
    TextTable* previousTexts;
    int problemCount = 0;
};

// Opens the archive, then opens each entry to find damaged ones, skipping entries with a stored
// size of 0. Each failure takes only the messages logged since the previous take, so its text
// covers that entry alone. The final take drops messages left by entries that did open.
void CheckRun::verifyArchive(const char* name) {
    if (!archive.openArchive(name)) {
        problem(name, -1, "not a readable archive: " + takeLogged());
        return;
    }
    archive.forEachFile(0, [&](const std::string& path, const Archive::Node& node) {
        if (node.storedSize == 0) return;
        if (!archive.openFile(path.c_str())) problem(name, -1, "entry " + path + " is damaged: " + takeLogged());
    });
    takeLogged();
}

// Rescans the language file on each call for a "#define ID" line, allowing spaces or tabs before
// and after #define. Returns that line's number counted from 0, or -1 when the file cannot be
// opened or the identifier is not defined. The identifier must end at whitespace or at the end of
// the line, so FOO does not match "#define FOO_BAR".
int CheckRun::languageLineOf(const char* identifier) {
    std::unique_ptr<VirtualFile> file = openResourceFile(kLanguageFile);
    if (!file || file->isFailed()) return -1;
    const size_t length = std::strlen(identifier);
    char line[1024];
    for (int number = 0; file->readLine(line, sizeof line); ++number) {
        const char* p = line;
        while (*p == ' ' || *p == '\t') ++p;
        if (std::strncmp(p, "#define", 7) != 0) continue;
        p += 7;
        while (*p == ' ' || *p == '\t') ++p;
        if (std::strncmp(p, identifier, length) == 0 && (p[length] == ' ' || p[length] == '\t' || !p[length])) {
            return number;
        }
    }
    return -1;
}

// Loads the language file into the run's table, then checks every identifier in kEngineTextIds.
// Each must be present, all of its placeholders must be ones the engine can fill, and where an
// expected set of kinds is known, its kinds must equal that set.
void CheckRun::checkLanguage() {
    if (!exists(kLanguageFile)) {
        problem(kLanguageFile, -1, "the language file is missing");
        return;
    }
    const bool loaded = texts.load(kLanguageFile);
    takeLogged();  // placeholder faults are reported below, each with its line
    if (!loaded) {
        // Once: every text would be missing from a file that cannot be read.
        const int error = texts.loadError();
        problem(kLanguageFile, -1, std::string("the language file cannot be read: ") + std::strerror(error));
        return;
    }
    // Installed only after a successful load; the destructor puts the previous table back.
    g_textTable = &texts;
    // Identifiers the engine has no signature for take the placeholders of the
    // built-in English text.
    TextTable reference;
    const char* builtIn = builtInLanguageText();
    reference.loadFromMemory("built-in language texts", builtIn, std::strlen(builtIn));
    // Messages from loading the built-in text are discarded, so they are never reported as
    // problems.
    takeLogged();
    for (const char* const* id = kEngineTextIds; *id; ++id) {
        const char* text = texts.find(*id);
        if (!text) {
            // A missing identifier has no line to point at, so the problem names the whole file.
            problem(kLanguageFile, -1, std::string(*id) + " is missing");
            continue;
        }
        // The expected kinds come from the engine's signature when it has one. Otherwise they come
        // from the built-in text's placeholders, if that text exists and its kinds can be read.
        // With neither source, only the fillability test below applies.
        const char* expected = textSignatureOf(*id);
        // Starts empty; expected points at it only after conversionKindsOf has filled it.
        char referenceKinds[64] = "";
        const char* referenceText = reference.find(*id);
        if (!expected && referenceText && conversionKindsOf(referenceText, referenceKinds, sizeof referenceKinds)) {
            expected = referenceKinds;
        }
        char kinds[64];
        if (!conversionKindsOf(text, kinds, sizeof kinds)) {
            problem(kLanguageFile, languageLineOf(*id), std::string(*id) + " holds a placeholder the engine cannot fill");
        } else if (expected && std::strcmp(kinds, expected) != 0) {
            problem(kLanguageFile, languageLineOf(*id),
                    std::string(*id) + " has placeholders for \"" + kinds + "\"; the engine passes \"" + expected +
                        "\" (s text, i number, f decimal)");
        }
    }
}

// Empties the list first, so only messages from this compile are reported. Each message becomes
// its own problem against the script, with no line, and the list is then cleared. Returns the
// compiler's result.
bool CheckRun::compile(ScriptFile& script, const char* name, int limit) {
    takeLogged();
    const bool compiled = script.compile(name, limit);
    for (const std::string& text : logged) problem(name, -1, text);
    logged.clear();
    return compiled;
}

// Only the scene script must exist; the engine, effects and setup scripts are checked when
// present. Each script gets a fresh ScriptFile with its own command set and limit. The scene and
// effects scripts are walked after compiling, whatever the compile returned.
void CheckRun::checkScripts() {
    if (exists(kEngineScript)) {
        ScriptFile script;
        SettingsScript::registerCommands(script);
        compile(script, kEngineScript, SettingsScript::kCommandLimit);
    }
    if (exists(WorldScripts::kSceneScript)) {
        ScriptFile script;
        WorldScripts::registerSceneCommands(script);
        compile(script, WorldScripts::kSceneScript, WorldScripts::kSceneCommandLimit);
        walkSceneScript(script, WorldScripts::kSceneScript);
    } else {
        problem(WorldScripts::kSceneScript, -1, "the scene script is missing");
    }
    if (exists(WorldScripts::kEffectsScript)) {
        ScriptFile script;
        WorldScripts::registerEffectsCommands(script);
        compile(script, WorldScripts::kEffectsScript, WorldScripts::kEffectsCommandLimit);
        walkEffectsScript(script, WorldScripts::kEffectsScript);
    }
    if (exists(kSetupScript)) {
        ScriptFile script;
        SetupMenu::registerCommands(script);
        compile(script, kSetupScript, SetupMenu::kMaxCommands);
    }
}

// Directories set by SetObjectPath and SetTexturePath apply only to the AddObject commands after
// them, in script order, and both start empty. p[0] is the HUD font and p[1] to p[3] are its
// images; for AddObject, p[1] is the object name.
void CheckRun::walkSceneScript(ScriptFile& script, const char* name) {
    std::string objectDirectory, textureDirectory;
    while (const ScriptCommand* command = script.next()) {
        const ScriptCommand::Parameter* p = command->parameters;
        switch (command->commandId) {
            case WorldScripts::kSetObjectPath: objectDirectory = p[0].stringValue; break;
            case WorldScripts::kSetTexturePath: textureDirectory = p[0].stringValue; break;
            case WorldScripts::kSetHud:
                resolve(name, *command, "SetHUD font", p[0].stringValue);
                for (int i = 1; i < 4; ++i) resolve(name, *command, "SetHUD image", p[i].stringValue);
                break;
            case WorldScripts::kAddObject:
                loadObject(name, *command, objectDirectory, textureDirectory, p[1].stringValue);
                break;
            case WorldScripts::kAddTerrain:
                resolve(name, *command, "AddTerrain height picture", p[0].stringValue);
                resolve(name, *command, "AddTerrain base texture", p[1].stringValue);
                resolve(name, *command, "AddTerrain detail texture", p[2].stringValue);
                break;
            case WorldScripts::kAddMusic: resolve(name, *command, "AddMusic", p[0].stringValue); break;
            default: break;
        }
    }
}

// Only AddGlow and AddFlare name a file, in their first parameter; all other commands are passed
// over.
void CheckRun::walkEffectsScript(ScriptFile& script, const char* name) {
    while (const ScriptCommand* command = script.next()) {
        if (command->commandId == WorldScripts::kAddGlow) resolve(name, *command, "AddGlow", command->parameters[0].stringValue);
        if (command->commandId == WorldScripts::kAddFlare) resolve(name, *command, "AddFlare", command->parameters[0].stringValue);
    }
}

// Returns "" when the picture decodes, and a short fault otherwise; the caller adds the logged
// reason. An animation of type kFileFan has its frames decoded in turn and stops at the first bad
// one, so if frame 3 of 10 fails the result is "frame 3 cannot be read".
std::string CheckRun::readPicture(VirtualFile& file, int type) {
    if (type == kFileFan) {
        AnimationInfo info;
        if (!readAnimationHeader(file, info)) return "not a readable animation";
        for (int frame = 0; frame < info.frameCount; ++frame) {
            if (readAnimationFrame(file, info, frame, 1, kTextureSideLimit).isEmpty()) {
                return "frame " + std::to_string(frame) + " cannot be read";
            }
        }
        return "";
    }
    return readPictureOfType(file, type, 1, kTextureSideLimit).isEmpty() ? "not a readable picture" : "";
}

// Separates three failures. A null file means the archive entry could not be read. A failed file
// carries its open error, and ENOENT reads as "not found". A picture file is decoded in full. Any
// other opened file counts as fine. Stale messages are dropped before and after, so a reason holds
// only what this file caused.
void CheckRun::resolveAt(const std::string& script, int line, const char* what, const std::string& file) {
    takeLogged();
    if (file.empty()) {
        problem(script, line, std::string(what) + " names no file");
        return;
    }
    std::unique_ptr<VirtualFile> opened = openResourceFile(file.c_str());
    if (!opened) {
        problem(script, line, std::string(what) + " " + file + " is damaged in the archive: " + takeLogged());
        return;
    }
    if (opened->isFailed()) {
        takeLogged();
        const int error = opened->openError();
        problem(script, line,
                std::string(what) + " " + file +
                    (error == ENOENT ? std::string(" is not found") : std::string(" cannot be read: ") + std::strerror(error)));
        return;
    }
    // The type comes from the name and the opened file together; only the four picture types are
    // decoded.
    const int type = fileTypeOfOpen(file.c_str(), *opened);
    if (type == kFileBmp || type == kFileTga || type == kFileJpg || type == kFileFan) {
        const std::string fault = readPicture(*opened, type);
        const std::string reason = takeLogged();
        if (!fault.empty()) {
            problem(script, line,
                    std::string(what) + " " + file + ": " + fault + (reason.empty() ? "" : ": " + reason));
        }
    }
    takeLogged();
}

void CheckRun::loadObject(const char* script, const ScriptCommand& command, const std::string& directory,
                          const std::string& textureDirectory, const char* name) {
    // The name is appended to the directory as it stands: "objects/" and "ship.fob" give
    // "objects/ship.fob". The existence check runs for every command, so each missing object is
    // reported at its own line.
    const std::string path = directory + name;
    if (!exists(path.c_str())) {
        problem(script, command.line, "AddObject " + path + " is not found");
        return;
    }
    // A repeated path stops here: the object is not loaded again and its textures are not resolved
    // again.
    if (!loadedObjects.insert(path).second) return;
    takeLogged();
    SceneOptions options;
    // Textures are not loaded with the object. Each file the object names is resolved below
    // instead, so each fault is reported against the object's path.
    options.loadTextures = false;
    SceneObject object(directory.c_str(), textureDirectory.c_str(), name, nullptr, options);
    const std::string reason = takeLogged();
    // A load result other than 1 is a failure. Messages logged during a successful load are
    // printed as a warning and not counted.
    if (object.loadResult() != 1) {
        problem(script, command.line, "AddObject " + path + " does not load: " + reason);
        return;
    } else if (!reason.empty()) {
        std::printf("%s line %d: warning: AddObject %s: %s\n", script, command.line, path.c_str(), reason.c_str());
    }
    for (const std::string& texture : object.textureFiles()) resolveAt(path, -1, "texture", texture);
}

// The install directory of DIR: DIR itself when it holds data/scripts, else
// its parent (DIR is then the data folder).
fs::path installDirectoryOf(const fs::path& dir) {
    std::error_code error;
    if (fs::is_directory(dir / "data" / "scripts", error)) return dir;
    // For "show/data" with no data/scripts below it, the absolute path /x/show/data gives /x/show.
    // With a trailing slash, normalising leaves an empty filename, which is stripped first, so the
    // result is the same.
    fs::path parent = fs::absolute(dir, error).lexically_normal();
    if (!parent.has_filename()) parent = parent.parent_path();
    return parent.parent_path();
}

}  // namespace

// argv holds only the arguments after the subcommand: none checks "data", one names the target,
// and more is a usage error. For an archive, the run works in the archive's folder and verifies
// the archive before the shared checks. For a directory, it works in the install directory.
// Returns 1 when any problem was counted, so warnings alone still give 0.
int runCheck(int argc, char** argv) {
    if (argc > 1) return kUsage;
    const fs::path target = argc == 1 ? argv[0] : "data";
    std::error_code error;
    const fs::file_status status = fs::status(target, error);
    // Any regular file is treated as an archive; verifyArchive shows whether it really is one.
    const bool isArchive = fs::is_regular_file(status);
    if (!isArchive && !fs::is_directory(status)) {
        std::printf("%s: %s\n", target.string().c_str(),
                    error ? error.message().c_str() : "neither a directory nor an archive");
        return 1;
    }
    // Created only once the target is known to exist, so a bad target leaves the engine's globals
    // untouched.
    CheckRun run;
    if (isArchive) {
        const fs::path absolute = fs::absolute(target, error);
        if (!run.enter(absolute.parent_path())) return 1;
        run.verifyArchive(absolute.filename().string().c_str());
    } else if (!run.enter(installDirectoryOf(target))) {
        return 1;
    }
    run.checkLanguage();
    run.checkScripts();
    if (run.problems()) {
        std::printf("%s: %d problem%s\n", target.string().c_str(), run.problems(), run.problems() == 1 ? "" : "s");
        return 1;
    }
    std::printf("%s: no problems\n", target.string().c_str());
    return 0;
}
