// convert IN OUT.fob [options]: imports IN, converts it (ModelConverter),
// writes its textures into the texture directory (the output's directory by
// default) and the object to a temporary name that is renamed to OUT at the
// end, so a failed run leaves no object behind. Exit status 0 when written,
// 1 when the source cannot be read or holds nothing to write, 2 for a usage
// error.
#include "tools/ConvertCommand.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <set>
#include <string>
#include <vector>

#include "resources/VirtualFile.h"
#include "tools/FobWriter.h"
#include "scene/SceneObject.h"
#include "tools/ModelConverter.h"
#include "tools/TextureFiles.h"

namespace {

constexpr int kUsage = 2;
constexpr int kMaxTextureSide = 4096;

struct Arguments {
    const char* in = nullptr;
    const char* out = nullptr;
    std::string textureDir;
    bool strips = false;
    ConvertOptions options;
};

bool parseNumber(const char* text, float low, float high, float* value) {
    char* end = nullptr;
    errno = 0;
    const float v = std::strtof(text, &end);
    if (errno != 0 || end == text || *end != 0 || !(v >= low && v <= high)) return false;
    *value = v;
    return true;
}

int parseArguments(int argc, char** argv, Arguments& a) {
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--scale" && hasValue) {
            if (!parseNumber(argv[++i], 1e-6f, 1e6f, &a.options.scale)) {
                std::fprintf(stderr, "halvorine-tool: --scale takes a positive number, not %s\n", argv[i]);
                return kUsage;
            }
        } else if (arg == "--up" && hasValue) {
            const std::string up = argv[++i];
            if (up != "y" && up != "z") {
                std::fprintf(stderr, "halvorine-tool: --up takes y or z, not %s\n", up.c_str());
                return kUsage;
            }
            a.options.zUp = up == "z";
        } else if (arg == "--fps" && hasValue) {
            if (!parseNumber(argv[++i], 0.001f, 10000.0f, &a.options.framesPerSecond)) {
                std::fprintf(stderr, "halvorine-tool: --fps takes a positive number, not %s\n", argv[i]);
                return kUsage;
            }
        } else if (arg == "--animation" && hasValue) {
            const char* value = argv[++i];
            char* end = nullptr;
            const long index = std::strtol(value, &end, 10);
            if (end != value && *end == 0 && index >= 0 && index < 1000000) {
                a.options.animationIndex = int(index);
            } else {
                a.options.animationName = value;
            }
        } else if (arg == "--texture-dir" && hasValue) {
            a.textureDir = argv[++i];
        } else if (arg == "--flip-uv") {
            a.options.flipUv = true;
        } else if (arg == "--no-animation") {
            a.options.animation = false;
        } else if (arg == "--strips") {
            a.strips = true;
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
    return a.in && a.out ? 0 : kUsage;
}

std::string directoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

std::string baseName(std::string path) {
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string stemOf(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Letters, digits, '-' and '_' only: a written name never leaves its directory.
std::string safeStem(const std::string& stem) {
    std::string s;
    for (char c : stem) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        s += plain ? c : '_';
    }
    if (s.size() > 100) s.resize(100);
    return s.empty() ? std::string("texture") : s;
}

std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir == ".") return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

Picture loadSource(const aiScene& scene, const TextureSource& source, const std::string& inputDir) {
    if (source.embedded >= 0) {
        const aiTexture& t = *scene.mTextures[source.embedded];
        if (t.mHeight == 0) return decodePicture(reinterpret_cast<const uint8_t*>(t.pcData), t.mWidth, source.path);
        Picture p;
        if (!p.allocate(int(t.mWidth), int(t.mHeight))) return p;
        p.hasAlpha = 1;
        for (size_t i = 0; i < size_t(t.mWidth) * t.mHeight; ++i) {
            const aiTexel& x = t.pcData[i];
            p.pixels[i] = uint32_t(x.r) | uint32_t(x.g) << 8 | uint32_t(x.b) << 16 | uint32_t(x.a) << 24;
        }
        return p;
    }
    std::string path = source.path;
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    std::vector<uint8_t> bytes;
    const std::string candidates[] = {path[0] == '/' ? path : joinPath(inputDir, path), joinPath(inputDir, baseName(path))};
    for (const std::string& candidate : candidates) {
        if (readWholeFile(candidate, bytes)) return decodePicture(bytes.data(), bytes.size(), candidate);
        bytes.clear();
    }
    std::fprintf(stderr, "halvorine-tool: texture %s not found\n", source.path.c_str());
    return Picture();
}

// Writes every texture the converter found; a texture that cannot be read
// or written is dropped from the file (its users get none).
int writeTextures(const aiScene& scene, const ModelConverter& converter, const Arguments& a, FobFile& fob,
                  ConvertReport& report) {
    const std::string inputDir = directoryOf(a.in);
    const std::string outDir = a.textureDir.empty() ? directoryOf(a.out) : a.textureDir;
    const std::string outStem = safeStem(stemOf(baseName(a.out)));
    std::set<std::string> used;
    std::vector<int> newIndex(fob.textures.size(), -1);
    std::vector<FobTexture> kept;
    int failed = 0;
    for (size_t i = 0; i < fob.textures.size(); ++i) {
        const TextureSource& source = converter.textureSources()[i];
        Picture picture = loadSource(scene, source, inputDir);
        if (picture.isEmpty()) {
            ++failed;
            continue;
        }
        const int w = powerOfTwoSide(picture.width, kMaxTextureSide), h = powerOfTwoSide(picture.height, kMaxTextureSide);
        if (w != picture.width || h != picture.height) {
            std::fprintf(stderr, "halvorine-tool: warning: texture %s resized from %d x %d to %d x %d\n",
                         source.path.c_str(), picture.width, picture.height, w, h);
            picture = resizePicture(picture, w, h);
            if (picture.isEmpty()) {
                ++failed;
                continue;
            }
        }
        const bool alpha = usesAlpha(picture);
        const std::string stem = source.embedded >= 0 && source.path[0] == '*'
                                     ? outStem + "_texture" + std::to_string(source.embedded)
                                     : safeStem(stemOf(baseName(source.path)));
        const char* extension = alpha ? ".tga" : ".jpg";
        std::string name = stem + extension;
        for (int n = 2; used.count(name); ++n) name = stem + "_" + std::to_string(n) + extension;
        const std::string path = joinPath(outDir, name);
        if (!(alpha ? writeTga32(path, picture) : writeJpeg(path, picture, 92))) {
            ++failed;
            continue;
        }
        used.insert(name);
        newIndex[i] = int(kept.size());
        fob.textures[i].names[0] = name;
        kept.push_back(fob.textures[i]);
    }
    auto remap = [&](int32_t& t) {
        if (t >= 0) t = newIndex[size_t(t)];
    };
    for (FobMaterial& m : fob.materials) {
        for (auto& layer : m.layers) remap(layer.first);
        remap(m.bumpTexture);
        remap(m.specularTexture);
    }
    fob.textures = std::move(kept);
    if (failed) report.dropped.push_back(std::to_string(failed) + " textures that could not be read or written");
    return int(fob.textures.size());
}

bool writeObject(const std::string& out, const std::vector<uint8_t>& bytes) {
    const std::string temporary = out + ".part";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "halvorine-tool: cannot write %s\n", temporary.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(temporary.c_str(), out.c_str()) == 0;
    if (!ok) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "halvorine-tool: cannot write %s\n", out.c_str());
    }
    return ok;
}

// Loads the written object as the engine does, with strips, and prints what
// preparation made of every mesh.
void printStrips(const std::string& out, const std::vector<uint8_t>& bytes) {
    SceneOptions options;
    options.triangleStrips = true;
    options.loadTextures = false;
    SceneObject object(nullptr, options);
    auto file = VirtualFile::openMemory(out.c_str(), bytes.data(), bytes.size());
    if (!object.loadFrom(*file, out.c_str(), "")) return;
    for (const Geometry& g : object.geometries()) {
        int strips = 0, lists = 0, indices = 0;
        const std::vector<int32_t>& list = g.executeList;
        for (size_t i = 0; i < list.size() && list[i] != kOpEnd;) {
            const int32_t op = list[i];
            if ((op == kOpDrawTriangleList || op == kOpDrawTriangleStrip) && i + 1 < list.size()) {
                (op == kOpDrawTriangleStrip ? strips : lists) += 1;
                indices += list[i + 1];
                i += 2 + size_t(std::max(list[i + 1], 0));
            } else {
                i += 2;
            }
        }
        std::printf("  %s: %d triangles, %zu shading vertices, %d render vertices, %d strips, %d lists, %d indices\n",
                    g.name.c_str(), g.triangleCount(), g.shadingVertices.size(), g.renderVertices.count(), strips,
                    lists, indices);
    }
}

}  // namespace

int runConvert(int argc, char** argv) {
    Arguments a;
    if (const int usage = parseArguments(argc, argv, a)) return usage;

    Assimp::Importer importer;
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, 80.0f);
    // Some importers invent a mesh showing the skeleton when a source has none.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
    const unsigned flags = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_SortByPType |
                           aiProcess_GenSmoothNormals | aiProcess_ValidateDataStructure;
    const aiScene* scene = importer.ReadFile(a.in, flags);
    if (!scene) {
        std::fprintf(stderr, "halvorine-tool: cannot read %s: %s\n", a.in, importer.GetErrorString());
        return 1;
    }
    ModelConverter converter(*scene, a.options);
    FobFile fob;
    ConvertReport report;
    if (!converter.convert(fob, report)) {
        std::fprintf(stderr, "halvorine-tool: cannot convert %s: %s\n", a.in, converter.error().c_str());
        return 1;
    }
    // The output's directory and the texture directory are made when missing.
    std::error_code ignored;
    std::filesystem::create_directories(directoryOf(a.out), ignored);
    if (!a.textureDir.empty()) std::filesystem::create_directories(a.textureDir, ignored);
    const int textures = writeTextures(*scene, converter, a, fob, report);
    const std::vector<uint8_t> bytes = FobWriter::write(fob);
    if (!writeObject(a.out, bytes)) return 1;

    std::printf("%s:\n", a.out);
    const std::pair<const char*, size_t> counts[] = {
        {"nodes", fob.nodes.size()},         {"joints", size_t(report.joints)},
        {"meshes", fob.geometries.size()},   {"triangles", size_t(report.triangles)},
        {"materials", fob.materials.size()}, {"textures", size_t(textures)},
        {"lights", fob.lights.size()},       {"cameras", fob.cameras.size()},
        {"curves", size_t(report.curves)},   {"skin clusters", fob.skins.size()},
    };
    for (const auto& [label, count] : counts) std::printf("  %s: %zu\n", label, count);
    if (!fob.instances.empty()) std::printf("  instances: %zu\n", fob.instances.size());
    for (const std::string& line : report.dropped) std::printf("  not kept: %s\n", line.c_str());
    if (a.strips) printStrips(a.out, bytes);
    return 0;
}
