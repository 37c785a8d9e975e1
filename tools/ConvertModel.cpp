/*
 * Turns one model file into a FOB object plus its texture pictures. The import library reads and
 * triangulates the source, ModelConverter fills a FobFile, TextureWriter turns each texture record
 * into a written picture name, and FobWriter serialises the result. Textures and the object are
 * staged in one StagedFiles and committed together after the object bytes are written, so a failed
 * object brings none of its new textures into place. The TextureShelf shared across a batch maps a
 * source-plus-treatment key to a file name. This model's entries are gathered in TextureWriter and
 * added to the shelf only after the commit succeeds.
 */
#include "tools/ConvertModel.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "render/TextureOptions.h"
#include "resources/VirtualFile.h"
#include "tools/FobWriter.h"
#include "scene/SceneObject.h"
#include "tools/StagedFiles.h"
#include "tools/TextureFiles.h"

namespace {

// Limit handed to powerOfTwoSide for both sides; when the side it returns differs from the
// picture's own, the picture is resized and a warning printed.
constexpr int kMaxTextureSide = 4096;

// Keeps the trailing slash, so "models/a.fob" gives "models/"; a path with no '/' gives ".", the
// current folder. Unlike baseName, backslashes are not treated as separators here.
std::string directoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// Backslashes become '/' first, so a Windows-style texture path stored in a model also loses its
// folders: "tex\wood.png" gives "wood.png".
std::string baseName(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A leading dot is not taken as an extension: ".hidden" stays whole, while "a.b.png" gives "a.b".
std::string stemOf(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Letters, digits, '-' and '_' only: a written name never leaves its directory.
std::string safeStem(const std::string& stem) {
    std::string s;
    for (char c : stem) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        // Every other byte, including each byte of a multi-byte character, becomes '_': "my tex"
        // gives "my_tex".
        s += plain ? c : '_';
    }
    // Cut to 100 characters before a counter and extension are added; a stem left empty becomes
    // "texture".
    if (s.size() > 100) s.resize(100);
    return s.empty() ? std::string("texture") : s;
}

// An empty or "." directory yields the bare name; a directory already ending in '/', as
// directoryOf returns, gets no second slash.
std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir == ".") return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The bytes of a picture file; empty with the reason on standard error.
Picture decodeFile(const std::string& path) {
    // isReadablePictureFile gates the open. When it refuses, unreadableReason supplies the reason;
    // if that is empty, the file itself would open, and the message names the size limit instead.
    FILE* f = isReadablePictureFile(path) ? std::fopen(path.c_str(), "rb") : nullptr;
    if (!f) {
        const std::string reason = unreadableReason(path);
        std::fprintf(stderr, "halvorine-tool: cannot read texture %s: %s\n", path.c_str(),
                     reason.empty() ? "larger than 256 MiB" : reason.c_str());
        return Picture();
    }
    std::vector<uint8_t> bytes;
    // Reads 64 KiB at a time until fread returns 0; ferror then tells a read error from the end of
    // the file.
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) {
        std::fprintf(stderr, "halvorine-tool: cannot read texture %s\n", path.c_str());
        return Picture();
    }
    return decodePicture(bytes.data(), bytes.size(), path);
}

// An embedded texture with mHeight 0 is a compressed file of mWidth bytes, handed to
// decodePicture. Otherwise pcData holds mWidth x mHeight texels, packed with red in the low byte
// and alpha in the high byte, and hasAlpha is set without looking at them.
Picture decodeEmbedded(const aiScene& scene, const TextureSource& source) {
    const aiTexture& t = *scene.mTextures[source.embedded];
    if (t.mHeight == 0) return decodePicture(reinterpret_cast<const uint8_t*>(t.pcData), t.mWidth, source.path);
    Picture p;
    // Dimensions are checked before allocating; a refused size or failed allocation returns an
    // empty Picture, which callers treat as no texture.
    if (!Picture::isAcceptableSize(t.mWidth, t.mHeight) || !p.allocate(int(t.mWidth), int(t.mHeight))) return Picture();
    p.hasAlpha = 1;
    for (size_t i = 0; i < size_t(t.mWidth) * t.mHeight; ++i) {
        const aiTexel& x = t.pcData[i];
        p.pixels[i] = uint32_t(x.r) | uint32_t(x.g) << 8 | uint32_t(x.b) << 16 | uint32_t(x.a) << 24;
    }
    return p;
}

// Text appended to a picture's key, so one source prepared differently is written as a separate
// file. Alpha mode 0, no grey, white tint and cutoff 0.5 give "|0|0|1|1|1|1|0.5".
std::string treatmentOf(const TextureSource& s) {
    char text[128];
    std::snprintf(text, sizeof text, "|%d|%d|%g|%g|%g|%g|%g", s.alpha, int(s.redAsGrey), double(s.tint[0]),
                  double(s.tint[1]), double(s.tint[2]), double(s.tint[3]), double(s.cutoff));
    return text;
}

// The base colour factor and the alpha mode applied to the picture (an
// occlusion map first becomes the grey of its red channel). A mask
// becomes the engine's colour key: pixels below the cutoff take the key
// colour, others are opaque (one that had the key colour is moved off it).
// Returns whether the prepared picture carries alpha to write.
bool preparePicture(Picture& picture, const TextureSource& s) {
    // The per-pixel pass below is done only when some factor differs from 1.
    const bool tinted = s.tint[0] != 1.0f || s.tint[1] != 1.0f || s.tint[2] != 1.0f || s.tint[3] != 1.0f;
    // Alpha is masked off so the key can be compared with a pixel's colour bytes alone.
    const uint32_t key = uint32_t(TextureOptions().colourKey) & 0xFFFFFFu;  // red in the low byte
    const int64_t count = picture.pixelCount();
    uint32_t* pixels = picture.pixels.get();
    if (s.redAsGrey) {
        // Multiplying the red byte by 0x010101 copies it into red, green and blue, with alpha
        // forced opaque: red 0x80 gives 0xFF808080.
        for (int64_t i = 0; i < count; ++i) pixels[i] = (pixels[i] & 0xFFu) * 0x010101u | 0xFF000000u;
        picture.hasAlpha = 0;
    }
    if (tinted) {
        for (int64_t i = 0; i < count; ++i) {
            uint32_t out = 0;
            for (int c = 0; c < 4; ++c) {
                // A picture without alpha counts as alpha 255, so the alpha factor scales full
                // opacity. Each channel is scaled, clamped to 0..255 and rounded: 200 × 0.5 gives
                // 100.
                const uint32_t value = c == 3 && !picture.hasAlpha ? 255u : (pixels[i] >> (8 * c)) & 0xFF;
                out |= uint32_t(std::lround(std::clamp(value * s.tint[c], 0.0f, 255.0f))) << (8 * c);
            }
            pixels[i] = out;
        }
        // An alpha factor other than 1 leaves even a formerly opaque picture carrying alpha.
        if (s.tint[3] != 1.0f) picture.hasAlpha = 1;
    }
    switch (s.alpha) {
        case TextureSource::kAlphaOpaque: return false;
        case TextureSource::kAlphaMask: {
            // A mask on a picture without alpha has nothing to cut, and the picture stays as it
            // is.
            if (!picture.hasAlpha) return false;
            // Cutoff 0.5 gives 128 (0.5 × 255 + 0.5 = 128.0): alpha 127 takes the key colour,
            // while alpha 128 keeps its own colour.
            const uint32_t cut = uint32_t(std::clamp(s.cutoff, 0.0f, 1.0f) * 255.0f + 0.5f);
            for (int64_t i = 0; i < count; ++i) {
                uint32_t colour = pixels[i] & 0xFFFFFFu;
                // Flipping the lowest green bit moves a kept pixel off the key, so the engine does
                // not cut it.
                if (colour == key) colour ^= 0x000100u;  // one step off the key
                pixels[i] = (pixels[i] >> 24) < cut ? key : colour;
            }
            // The mask now lives in the key colour, so no alpha is written.
            picture.hasAlpha = 0;
            return false;
        }
        // Other modes write alpha only when usesAlpha says the picture needs it.
        default: return usesAlpha(picture);
    }
}

// Everything one conversion does with textures.
class TextureWriter {
public:
    // Holds references to every argument, so the caller's objects must outlive the writer. The
    // resolver shares the shelf's tree cache with the other models of a batch.
    TextureWriter(const aiScene& scene, const ModelConverter& converter, const std::string& in,
                  const std::string& textureDir, const ConvertSettings& settings, TextureShelf& shelf,
                  StagedFiles& staged)
        : scene(scene), converter(converter), in(in), textureDir(textureDir), settings(settings), shelf(shelf),
          staged(staged), resolver(in, settings.searchFolders, &shelf.trees) {}

    // Fills the names of fob's texture records, drops the records without a
    // picture and tells the materials; what could not be written is listed.
    void run(FobFile& fob, ConvertResult& result) {
        // Maps each old record index to its kept index; -1 marks a dropped record.
        std::vector<int> newIndex(fob.textures.size(), -1);
        std::vector<FobTexture> kept;
        std::map<std::string, int> keptByName;  // records that came to the same picture become one
        for (size_t i = 0; i < fob.textures.size(); ++i) {
            // The converter's texture sources are read in step with fob.textures, one per record.
            const std::string name = pictureFor(converter.textureSources()[i], result);
            if (name.empty()) continue;
            // Records whose sources led to the same file name share one kept record.
            if (auto same = keptByName.find(name); same != keptByName.end()) {
                newIndex[i] = same->second;
                continue;
            }
            keptByName[name] = int(kept.size());
            newIndex[i] = int(kept.size());
            fob.textures[i].names[0] = name;
            kept.push_back(fob.textures[i]);
        }
        // Negative indices mean no texture and are left alone. A texture whose record was dropped
        // becomes -1 and marks the material as lost.
        auto remap = [&](int32_t& t, bool& lost) {
            if (t < 0) return;
            t = newIndex[size_t(t)];
            lost |= t < 0;
        };
        for (FobMaterial& m : fob.materials) {
            bool lost = false;
            for (auto& layer : m.layers) remap(layer.first, lost);
            remap(m.bumpTexture, lost);
            remap(m.specularTexture, lost);
            // A material whose layers all went keeps its own colour again.
            if (!m.layers.empty() && std::all_of(m.layers.begin(), m.layers.end(), [](auto& l) { return l.first < 0; })) {
                // Empty layers make FobWriter write the material's colour, which it does only when
                // there are no layers.
                m.layers.clear();
            }
            // Counts materials rather than textures: a material losing two textures adds one.
            result.lostMaterials += lost;
        }
        // Records are replaced only after every material is remapped, because newIndex is indexed
        // by the old positions.
        fob.textures = std::move(kept);
        result.textures = int(fob.textures.size());
    }

    // Shelf entries of the pictures written, to keep once the files are in place.
    const std::vector<std::pair<std::string, std::string>>& pending() const { return added; }

private:
    // The picture of a source: its key on the shelf (empty when it cannot be found or read).
    Picture load(const TextureSource& source, std::string& key) {
        // The key for an embedded picture is the absolute model path plus its name inside the
        // file, so two models with the same embedded name get separate entries.
        if (source.embedded >= 0) {
            key = TextureResolver::absoluteClean(in) + "|" + source.path;
            return decodeEmbedded(scene, source);
        }
        // A fallback source skips the search. A searched source that is not found falls through to
        // the fallback after the message.
        if (!source.fallback) {
            std::vector<std::string> tried;
            const std::string path = resolver.resolve(source.path, &tried);
            if (!path.empty()) {
                key = path;
                return decodeFile(path);
            }
            std::string folders;
            for (const std::string& folder : tried) folders += (folders.empty() ? "" : ", ") + folder;
            std::fprintf(stderr, "halvorine-tool: %s: texture %s not found; looked in %s\n", in.c_str(),
                         source.path.c_str(), folders.empty() ? "no folder (the name leaves the model's tree)" : folders.c_str());
        }
        // With no fallback picture set, the empty Picture makes pictureFor drop the record.
        if (settings.fallbackTexture.empty()) return Picture();
        key = TextureResolver::absoluteClean(settings.fallbackTexture);
        return decodeFile(settings.fallbackTexture);
    }

    // Returns the written file name for a source, or empty when the record is dropped. The picture
    // is decoded before any lookup because load supplies the key. The shelf from earlier models is
    // checked first, then this model's own added entries, so each key is prepared and written at
    // most once.
    std::string pictureFor(const TextureSource& source, ConvertResult& result) {
        std::string key;
        Picture picture = load(source, key);
        if (picture.isEmpty()) return std::string();
        key += treatmentOf(source);
        if (auto found = shelf.written.find(key); found != shelf.written.end()) return found->second;
        for (const auto& [k, name] : added) {
            if (k == key) return name;
        }
        const bool alpha = preparePicture(picture, source);
        // Both sides go through powerOfTwoSide with kMaxTextureSide; any change means a warning
        // and a resize.
        const int w = powerOfTwoSide(picture.width, kMaxTextureSide), h = powerOfTwoSide(picture.height, kMaxTextureSide);
        if (w != picture.width || h != picture.height) {
            std::fprintf(stderr, "halvorine-tool: warning: texture %s resized from %d x %d to %d x %d\n",
                         source.fallback ? settings.fallbackTexture.c_str() : source.path.c_str(), picture.width,
                         picture.height, w, h);
            picture = resizePicture(picture, w, h);
            // A failed resize drops the texture without listing it as unwritten.
            if (picture.isEmpty()) return std::string();
        }
        // A mask must keep its key colour exactly, so only opaque pictures
        // without one go to JPEG.
        const bool lossless = alpha || source.alpha == TextureSource::kAlphaMask;
        // The stem comes from the fallback picture, from the model name for an embedded texture
        // whose name starts with '*' ("car.glb" with embedded 2 gives "car_texture2"), or
        // otherwise from the source's file name.
        const std::string stem = source.fallback ? safeStem(stemOf(baseName(settings.fallbackTexture)))
                                 : source.embedded >= 0 && source.path[0] == '*'
                                     ? safeStem(stemOf(baseName(in))) + "_texture" + std::to_string(source.embedded)
                                     : safeStem(stemOf(baseName(source.path)));
        const char* extension = lossless ? ".tga" : ".jpg";
        std::string name = stem + extension;
        // Skips names already on the shelf or taken earlier in this model: "wood.jpg", then
        // "wood_2.jpg", then "wood_3.jpg".
        for (int n = 2; shelf.names.count(name) || taken.count(name); ++n) name = stem + "_" + std::to_string(n) + extension;
        const std::string path = joinPath(textureDir, name);
        // JPEG is written at quality 92; encodeTga is told whether to keep alpha.
        const std::vector<uint8_t> bytes = lossless ? encodeTga(picture, alpha) : encodeJpeg(picture, 92);
        // The picture is written to a staged path and appears only when the object commits; after
        // a failed write the staged file is dropped and the path listed.
        if (!writeBytes(staged.stage(path), bytes, path)) {
            staged.drop(path);
            result.unwritten.push_back(path);
            return std::string();
        }
        // taken and added change only after a successful write, so the name of a failed file can
        // be used again.
        taken.insert(name);
        added.push_back({key, name});
        ++result.newTextures;
        return name;
    }

    const aiScene& scene;
    const ModelConverter& converter;
    const std::string& in;
    const std::string& textureDir;
    const ConvertSettings& settings;
    TextureShelf& shelf;
    StagedFiles& staged;
    TextureResolver resolver;
    // File names this model has written that are not yet on the shelf.
    std::set<std::string> taken;
    // Key and file name of each picture this model wrote, in order; convertModel copies them to
    // the shelf after the commit.
    std::vector<std::pair<std::string, std::string>> added;
};

// Loads the written object as the engine does, with strips, and prints what
// preparation made of every mesh.
void printStrips(const std::string& out, const std::vector<uint8_t>& bytes) {
    // Loads the object from the bytes in memory, without textures and with triangle strips on, so
    // the statistics describe the object exactly as written.
    SceneOptions options;
    options.triangleStrips = true;
    options.loadTextures = false;
    SceneObject object(nullptr, options);
    auto file = VirtualFile::openMemory(out.c_str(), bytes.data(), bytes.size());
    if (!object.loadFrom(*file, out.c_str(), "")) return;
    for (const Geometry& g : object.geometries()) {
        int strips = 0, lists = 0, indices = 0;
        const std::vector<int32_t>& list = g.executeList;
        // Draw ops are read as op, count and count values; other ops take two slots. Reading stops
        // at kOpEnd or at the end of the list. A strip of 5 indices advances 7 slots.
        for (size_t i = 0; i < list.size() && list[i] != kOpEnd;) {
            const int32_t op = list[i];
            // The i + 1 check keeps the count read inside the list.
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

// The fixed counts always print, even at zero. Instances, back faces, lost materials, unwritten
// textures and dropped items print only when present.
void printSummary(const std::string& out, const FobFile& fob, const ConvertReport& report, const ConvertResult& result) {
    std::printf("%s:\n", out.c_str());
    const std::pair<const char*, size_t> counts[] = {
        {"nodes", fob.nodes.size()},         {"joints", size_t(report.joints)},
        {"meshes", fob.geometries.size()},   {"triangles", size_t(report.triangles)},
        {"materials", fob.materials.size()}, {"textures", size_t(result.textures)},
        {"lights", fob.lights.size()},       {"cameras", fob.cameras.size()},
        {"curves", size_t(report.curves)},   {"skin clusters", fob.skins.size()},
    };
    for (const auto& [label, count] : counts) std::printf("  %s: %zu\n", label, count);
    if (!fob.instances.empty()) std::printf("  instances: %zu\n", fob.instances.size());
    if (report.backFaces) std::printf("  back faces (two-sided materials): %d\n", report.backFaces);
    if (result.lostMaterials) std::printf("  materials that lost a texture: %d\n", result.lostMaterials);
    for (const std::string& path : result.unwritten) std::printf("  lacks texture: %s (could not be written)\n", path.c_str());
    for (const std::string& line : report.dropped) std::printf("  not kept: %s\n", line.c_str());
}

}  // namespace

// A failed stat gives the errno text. Folders and other non-regular files are refused by their
// kind before fopen is tried, and a regular file that opens gives the empty string.
std::string unreadableReason(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return std::strerror(errno);
    if (S_ISDIR(status.st_mode)) return "it is a folder";
    if (!S_ISREG(status.st_mode)) return "it is not a regular file";
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::strerror(errno);
    std::fclose(f);
    return std::string();
}

// Every failure goes through fail, which stores the problem, prints it and returns the result with
// written still false; counts set earlier stay in it.
ConvertResult convertModel(const std::string& in, const std::string& out, const std::string& textureDir,
                           const ConvertSettings& settings, TextureShelf& shelf) {
    ConvertResult result;
    auto fail = [&](const std::string& problem) {
        result.problem = problem;
        std::fprintf(stderr, "halvorine-tool: %s\n", problem.c_str());
        return result;
    };
    if (const std::string reason = unreadableReason(in); !reason.empty()) return fail("cannot read " + in + ": " + reason);

    Assimp::Importer importer;
    // Points and lines are removed once SortByPType has split meshes by primitive type, so only
    // triangles reach the converter.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    // For meshes without normals, GenSmoothNormals averages across edges up to 80 degrees; sharper
    // edges keep separate normals.
    importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, 80.0f);
    // Some importers invent a mesh showing the skeleton when a source has none.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
    const unsigned flags = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_SortByPType |
                           aiProcess_GenSmoothNormals | aiProcess_ValidateDataStructure;
    const aiScene* scene = importer.ReadFile(in, flags);
    if (!scene) return fail("cannot read " + in + ": " + importer.GetErrorString());
    ConvertOptions options = settings.options;
    // The converter learns only whether a fallback exists; TextureWriter reads the picture itself.
    options.fallbackTexture = !settings.fallbackTexture.empty();
    ModelConverter converter(*scene, options);
    FobFile fob;
    ConvertReport report;
    if (!converter.convert(fob, report)) return fail("cannot convert " + in + ": " + converter.error());
    result.meshes = int(fob.geometries.size());

    // The output's directory and the texture directory are made when missing.
    std::error_code ignored;
    // Errors are ignored here; a folder that could not be made shows up later as a failed write.
    std::filesystem::create_directories(directoryOf(out), ignored);
    std::filesystem::create_directories(textureDir, ignored);
    // Lives until the function returns, so after a failed object write none of this model's
    // textures are committed.
    StagedFiles staged;  // removes whatever is not committed
    TextureWriter textures(*scene, converter, in, textureDir, settings, shelf, staged);
    textures.run(fob, result);
    const std::vector<uint8_t> bytes = FobWriter::write(fob);
    // The object is staged last, and commit puts the textures and the object in place together.
    if (!writeBytes(staged.stage(out), bytes, out) || !staged.commit()) {
        return fail("nothing written for " + in + " (" + out + " could not be written)");
    }
    result.written = true;
    // The shelf learns new pictures only after the commit, so later models never reuse a name
    // whose file was not placed.
    for (const auto& [key, name] : textures.pending()) {
        shelf.written[key] = name;
        shelf.names.insert(name);
    }
    for (const std::string& path : result.unwritten) {
        std::fprintf(stderr, "halvorine-tool: %s is written without its texture %s\n", out.c_str(), path.c_str());
    }
    if (settings.printSummary) printSummary(out, fob, report, result);
    // Works from the bytes in memory rather than rereading out.
    if (settings.strips) printStrips(out, bytes);
    return result;
}
