// halvorine-tool convert IN OUT.fob [options]: one model (ConvertModel).
// convert DIR --out-dir OUT [options]: every model file below DIR, by the
// importer's extensions, into the same place below OUT, the textures shared
// in OUT/textures; one line per model and a summary. Exit status 0 when
// everything was written, 1 when a model (or one of its textures) could not
// be, 2 for a usage error.
#include "tools/ConvertCommand.h"

#include <assimp/Importer.hpp>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "tools/ConvertModel.h"

namespace {

namespace fs = std::filesystem;

// Exit status for a usage error; runConvert returns parseArguments' code as it stands.
constexpr int kUsage = 2;

// in and out point into argv. An empty outDir means a single conversion, and an empty textureDir
// means the default chosen by runConvert or runBatch.
struct Arguments {
    const char* in = nullptr;
    const char* out = nullptr;
    std::string outDir;
    std::string textureDir;
    ConvertSettings settings;
};

// Accepts only a whole string that strtof reads within [low, high]: "2x", "" and out-of-range
// values fail. The negated range test also rejects NaN. value is left untouched on failure.
bool parseNumber(const char* text, float low, float high, float* value) {
    char* end = nullptr;
    errno = 0;
    const float v = std::strtof(text, &end);
    if (errno != 0 || end == text || *end != 0 || !(v >= low && v <= high)) return false;
    *value = v;
    return true;
}

// An option that takes a value matches only when a value follows it. "--scale" as the last
// argument falls through to the unknown-option branch and gives a usage error. A lone "-" counts
// as a positional argument. Returns 0 or kUsage.
int parseArguments(int argc, char** argv, Arguments& a) {
    ConvertOptions& options = a.settings.options;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--scale" && hasValue) {
            if (!parseNumber(argv[++i], 1e-6f, 1e6f, &options.scale)) {
                std::fprintf(stderr, "halvorine-tool: --scale takes a positive number, not %s\n", argv[i]);
                return kUsage;
            }
        } else if (arg == "--up" && hasValue) {
            const std::string up = argv[++i];
            if (up != "y" && up != "z") {
                std::fprintf(stderr, "halvorine-tool: --up takes y or z, not %s\n", up.c_str());
                return kUsage;
            }
            options.zUp = up == "z";
        } else if (arg == "--fps" && hasValue) {
            if (!parseNumber(argv[++i], 0.001f, 10000.0f, &options.framesPerSecond)) {
                std::fprintf(stderr, "halvorine-tool: --fps takes a positive number, not %s\n", argv[i]);
                return kUsage;
            }
        } else if (arg == "--animation" && hasValue) {
            const char* value = argv[++i];
            char* end = nullptr;
            // "--animation 2" selects index 2. Anything that is not a whole number from 0 to
            // 999999, such as "walk" or "-1", is taken as a name.
            const long index = std::strtol(value, &end, 10);
            if (end != value && *end == 0 && index >= 0 && index < 1000000) {
                options.animationIndex = int(index);
            } else {
                options.animationName = value;
            }
        } else if (arg == "--texture-dir" && hasValue) {
            a.textureDir = argv[++i];
        } else if (arg == "--texture-search" && hasValue) {
            a.settings.searchFolders.push_back(argv[++i]);
        } else if (arg == "--texture" && hasValue) {
            a.settings.fallbackTexture = argv[++i];
        } else if (arg == "--out-dir" && hasValue) {
            a.outDir = argv[++i];
        } else if (arg == "--flip-uv") {
            options.flipUv = true;
        } else if (arg == "--no-animation") {
            options.animation = false;
        } else if (arg == "--strips") {
            a.settings.strips = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "halvorine-tool: unknown option %s\n", arg.c_str());
            return kUsage;
        } else if (!a.in) {
            a.in = argv[i];
        } else if (!a.out) {
            a.out = argv[i];
        } else {
            return kUsage;
        }
    }
    if (!a.in) return kUsage;
    // A single model needs OUT.fob, a batch --out-dir, never both.
    return (a.out != nullptr) != !a.outDir.empty() ? 0 : kUsage;
}

// Keeps the trailing slash: "out/ship.fob" gives "out/", and a bare name gives ".".
std::string directoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// The importer's extensions (lower case, without the dot), less the ones
// that are no model by themselves: animation and camera files of a mesh, and
// any .xml.
std::set<std::string> modelExtensions() {
    Assimp::Importer importer;
    std::string list;
    importer.GetExtensionList(list);
    std::set<std::string> extensions;
    size_t start = 0;
    // The list holds ';'-separated patterns such as "*.3ds;*.obj", which become 3ds and obj.
    while (start < list.size()) {
        const size_t end = std::min(list.find(';', start), list.size());
        std::string item = list.substr(start, end - start);
        if (item.rfind("*.", 0) == 0) item.erase(0, 2);
        if (!item.empty() && item != "md5anim" && item != "md5camera" && item != "xml") extensions.insert(item);
        start = end + 1;
    }
    return extensions;
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The extension of name the importer knows ("mesh.xml" as well as "obj"), or empty.
std::string knownExtension(const std::string& name, const std::set<std::string>& extensions) {
    // Dots are tried from the left, so the longest suffix comes first: "Robot.mesh.xml" tries
    // "mesh.xml" before "xml". A dot at position 0 is skipped, so a name like ".obj" alone is no
    // model. The result is lower case.
    const std::string low = lower(name);
    for (size_t dot = low.find('.'); dot != std::string::npos; dot = low.find('.', dot + 1)) {
        if (dot > 0 && extensions.count(low.substr(dot + 1))) return low.substr(dot + 1);
    }
    return std::string();
}

// Model files below dir (not following links to folders, skipping skip and
// folders that cannot be read), in path order.
std::vector<fs::path> findModels(const fs::path& dir, const fs::path& skip, const std::set<std::string>& extensions) {
    std::vector<fs::path> models;
    std::error_code error;
    // An error while iterating ends the walk and keeps the models found so far; the option skips
    // folders that cannot be read.
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, error), end;
    for (; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (it->is_directory(ignored)) {
            // Not descending into skip keeps a batch from picking up its own output. With an empty
            // skip, equivalent fails and nothing is skipped.
            if (fs::equivalent(it->path(), skip, ignored)) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file(ignored) && !knownExtension(it->path().filename().string(), extensions).empty()) {
            models.push_back(it->path());
        }
    }
    // Sorting makes the output order independent of the directory listing. In runBatch it also
    // decides which of two same-named models keeps the plain name.
    std::sort(models.begin(), models.end());
    return models;
}

// Converts each model in sorted order into the mirrored place under outDir. Every model uses one
// TextureShelf, whose names give the summary's texture count. The summary and strips are turned
// off for every batch model. Returns 1 when any model failed or lacks a texture that could not be
// written.
int runBatch(Arguments& a, const std::set<std::string>& extensions) {
    const fs::path dir = a.in, outDir = a.outDir;
    const std::vector<fs::path> models = findModels(dir, outDir, extensions);
    if (models.empty()) {
        std::fprintf(stderr, "halvorine-tool: no model file below %s (looked for the importer's extensions)\n", a.in);
        return 1;
    }
    const std::string textureDir = a.textureDir.empty() ? (outDir / "textures").string() : a.textureDir;
    TextureShelf shelf;
    a.settings.printSummary = false;
    a.settings.strips = false;
    std::set<std::string> outputs;
    int failed = 0, incomplete = 0, lost = 0;
    for (const fs::path& model : models) {
        const fs::path relative = model.lexically_relative(dir);
        // a.obj and a.gltf side by side: the second keeps its extension in the name.
        fs::path target = outDir / relative;
        const std::string extension = knownExtension(target.filename().string(), extensions);
        std::string stem = target.filename().string();
        // For models/a.obj, the extension obj leaves "a", giving OUT/models/a.fob. Since a.gltf
        // sorts first and takes a.fob, a.obj beside it becomes a_obj.fob.
        stem.resize(stem.size() - extension.size() - 1);
        target.replace_filename(stem + ".fob");
        if (outputs.count(target.string())) target.replace_filename(stem + "_" + extension + ".fob");
        outputs.insert(target.string());
        const ConvertResult r = convertModel(model.string(), target.string(), textureDir, a.settings, shelf);
        if (!r.written) {
            ++failed;
            std::printf("failed %s: %s\n", relative.c_str(), r.problem.c_str());
            continue;
        }
        // A model written with a texture missing counts as incomplete, not failed, and the summary
        // still counts it as converted.
        incomplete += !r.unwritten.empty();
        lost += r.lostMaterials;
        std::printf("%s %s -> %s: %d meshes, %d textures (%d new)%s\n", r.unwritten.empty() ? "converted" : "incomplete",
                    relative.c_str(), target.c_str(), r.meshes, r.textures, r.newTextures,
                    r.lostMaterials ? (", " + std::to_string(r.lostMaterials) + " materials lost a texture").c_str() : "");
    }
    std::printf("%zu models: %zu converted, %d failed; %zu textures in %s; %d materials lost a texture\n", models.size(),
                models.size() - size_t(failed), failed, shelf.names.size(), textureDir.c_str(), lost);
    if (incomplete) std::printf("%d models lack a texture that could not be written\n", incomplete);
    return failed || incomplete ? 1 : 0;
}

}  // namespace

// Checks the fallback texture before anything else, then chooses a batch or a single conversion. A
// folder without --out-dir is not converted: the message counts its models and the exit status is
// 1, not a usage error.
int runConvert(int argc, char** argv) {
    Arguments a;
    if (const int usage = parseArguments(argc, argv, a)) return usage;
    if (!a.settings.fallbackTexture.empty()) {
        if (const std::string reason = unreadableReason(a.settings.fallbackTexture); !reason.empty()) {
            std::fprintf(stderr, "halvorine-tool: cannot read --texture %s: %s\n", a.settings.fallbackTexture.c_str(),
                         reason.c_str());
            return 1;
        }
    }
    struct stat status;
    // A failing stat, such as for a missing input, counts as not a folder.
    const bool folder = ::stat(a.in, &status) == 0 && S_ISDIR(status.st_mode);
    if (!a.outDir.empty()) {
        if (!folder) {
            std::fprintf(stderr, "halvorine-tool: --out-dir converts the models below a folder; %s is %s\n", a.in,
                         unreadableReason(a.in).empty() ? "a file" : unreadableReason(a.in).c_str());
            return 1;
        }
        return runBatch(a, modelExtensions());
    }
    if (folder) {
        const size_t models = findModels(a.in, fs::path(), modelExtensions()).size();
        if (models == 0) {
            std::fprintf(stderr, "halvorine-tool: %s is a folder with no model file in it\n", a.in);
        } else {
            std::fprintf(stderr, "halvorine-tool: %s is a folder (with %zu model files); convert %s --out-dir OUT converts them all\n",
                         a.in, models, a.in);
        }
        return 1;
    }
    TextureShelf shelf;
    // Without --texture-dir, textures go beside OUT.
    const std::string textureDir = a.textureDir.empty() ? directoryOf(a.out) : a.textureDir;
    const ConvertResult r = convertModel(a.in, a.out, textureDir, a.settings, shelf);
    // Status 0 needs both a written model and every one of its textures written.
    return r.written && r.unwritten.empty() ? 0 : 1;
}
