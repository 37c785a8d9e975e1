/*
 * Implements the info subcommand. It reads the arguments and checks that the file opens. It then
 * loads the file as a SceneObject on a 64×64 RenderContext next to a GlRecorder, while the error
 * log's sink collects every logged line into a Captured. The result is printed either as a plain
 * count summary, with the log on stderr afterwards, or as one JSON line that embeds the log. The
 * JSON is built from printString (byte-reversible strings), printFloat, printInt and printList,
 * nested through one lambda per record type. The sink is set before loading and removed only after
 * the scene objects are destroyed.
 */
#include "tools/ObjectCommands.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/ErrorLog.h"
#include "gl/GlRecorder.h"
#include "render/RenderContext.h"
#include "resources/VirtualFile.h"
#include "scene/SceneObject.h"

namespace {

// Exit status for a malformed command line, kept apart from 1 for a file that fails to open or
// load.
constexpr int kUsage = 2;

struct Captured {
    std::vector<std::string> lines;
};

// Log sink callback: user is the Captured handed to setSink; the severity is ignored and each line
// is copied.
void captureLine(void* user, const char* text, Severity) { static_cast<Captured*>(user)->lines.emplace_back(text); }

// The length of the well-formed UTF-8 sequence at p (shortest form, no
// surrogates, at most U+10FFFF), or 0 when p does not start one.
int utf8SequenceAt(const unsigned char* p) {
    int length = 0;
    uint32_t code = 0;
    // 0xC0 and 0xC1 are left out because they can only start overlong two-byte forms.
    if (p[0] >= 0xC2 && p[0] <= 0xDF) {
        length = 2;
        code = p[0] & 0x1Fu;
    } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
        length = 3;
        code = p[0] & 0x0Fu;
    } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
        length = 4;
        code = p[0] & 0x07u;
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;  // also stops at the terminator
        code = code << 6 | (p[i] & 0x3Fu);
    }
    // Smallest code point each length may encode; anything lower is an overlong form, so E0 80 80
    // decodes to 0, is below 0x800 and is refused.
    const uint32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    // F4 90 80 80 decodes to 0x110000, which is above the limit, and ED A0 80 decodes to the
    // surrogate 0xD800; both return 0.
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// A JSON string of the bytes s. Well-formed UTF-8 passes as it stands; each
// byte that is not part of it becomes the lone surrogate \udcXX (XX the
// byte), which no character encodes, so a reader can turn the string back
// into the exact bytes (the "surrogateescape" convention).
void printString(const char* s) {
    std::putchar('"');
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p;) {
        if (*p == '"' || *p == '\\') {
            std::printf("\\%c", *p++);
        } else if (*p < 0x20 || *p == 0x7F) {
            std::printf("\\u%04x", *p++);
        } else if (*p < 0x80) {
            std::putchar(*p++);
        } else if (const int length = utf8SequenceAt(p)) {
            std::fwrite(p, 1, size_t(length), stdout);
            p += length;
        } else {
            std::printf("\\udc%02x", *p++);
        }
    }
    std::putchar('"');
}

void printFloat(float v) {
    if (std::isfinite(v)) {
        // Nine significant digits are enough to read the same float back; JSON has no NaN or
        // infinity, so those print as null.
        std::printf("%.9g", double(v));
    } else {
        std::printf("null");
    }
}

template <class List, class Print>
void printList(const List& list, Print print) {
    std::putchar('[');
    bool first = true;
    for (const auto& item : list) {
        if (!first) std::putchar(',');
        first = false;
        print(item);
    }
    std::putchar(']');
}

void printInt(int32_t v) { std::printf("%d", v); }

void printGeometry(const Geometry& g) {
    std::printf("{\"name\":");
    printString(g.name.c_str());
    std::printf(",\"cull_mode\":%d,\"texture_units\":%d,\"hard_edges\":%d,\"shading_vertex_count\":%d,"
                "\"render_vertex_count\":%d,\"shading_vertex_positions\":",
                g.cullMode, g.textureUnits, g.hardEdgeCount, int(g.shadingVertices.size()), g.renderVertices.count());
    printList(g.shadingVertices, [](const ShadingVertex& s) { printInt(s.position); });
    std::printf(",\"shading_normals\":");
    printList(g.shadingVertices, [](const ShadingVertex& s) {
        std::putchar('[');
        printFloat(s.normal.x);
        std::putchar(',');
        printFloat(s.normal.y);
        std::putchar(',');
        printFloat(s.normal.z);
        std::putchar(']');
    });
    std::printf(",\"render_vertices\":[");
    const RenderVertices& r = g.renderVertices;
    for (int i = 0; i < r.count(); ++i) {
        // Each render vertex is written as [position index, shading index, first UV index, second
        // UV index].
        std::printf("%s[%d,%d,%d,%d]", i ? "," : "", r.positionIndex[size_t(i)], r.shadingIndex[size_t(i)],
                    r.uvIndex[0][size_t(i)], r.uvIndex[1][size_t(i)]);
    }
    std::printf("],\"triangle_order\":");
    printList(g.triangles, [](const GeometryTriangle& t) { printInt(t.fileIndex); });
    std::printf(",\"execute_list\":");
    printList(g.executeList, printInt);
    std::printf(",\"lod_group\":%d,\"skin\":", g.lodGroup);
    // A negative skinCluster means the geometry has no skin and prints as null.
    if (g.skinCluster >= 0) {
        printInt(g.skinCluster);
    } else {
        std::printf("null");
    }
    std::putchar('}');
}

// Writes the whole object as one line ending in a newline; log holds the lines captured during
// loading.
void printJson(const char* path, const SceneObject& o, const Captured& log) {
    std::printf("{\"result\":%d,\"file\":", o.loadResult());
    printString(path);
    std::printf(",\"log\":");
    printList(log.lines, [](const std::string& s) { printString(s.c_str()); });
    std::printf(",\"curve_count\":%d,\"geometries\":", int(o.curves().size()));
    printList(o.geometries(), printGeometry);
    std::printf(",\"lod_groups\":");
    printList(o.lodGroups(), [](const LodGroup& g) {
        std::printf("{\"node\":%d,\"entries\":", g.node);
        printList(g.entries, [](const LodGroup::Entry& e) {
            std::printf("[%d,", e.geometry);
            printFloat(e.switchDistance);
            std::putchar(',');
            printFloat(e.upperBound);
            std::putchar(']');
        });
        std::putchar('}');
    });
    std::printf(",\"instances\":");
    printList(o.instances(), [](const Instance& i) { std::printf("[%d,%d,%d]", i.geometry, i.node, i.lodGroup); });
    std::printf(",\"skins\":");
    printList(o.skinClusters(), [](const SkinCluster& s) {
        std::printf("{\"name\":");
        printString(s.name.c_str());
        std::printf(",\"geom\":%d,\"records\":", s.geometry);
        printList(s.weights, [](const SkinCluster::Weight& w) {
            std::printf("[%d,%d,", w.jointA, w.jointB);
            printFloat(w.weightA);
            std::putchar(']');
        });
        std::putchar('}');
    });
    std::printf(",\"materials\":%d,\"lights\":%d,\"cameras\":%d,\"textures\":%d}\n", int(o.materials().size()),
                int(o.lights().size()), int(o.cameras().size()), o.textureRecordCount());
}

void printPlain(const SceneObject& o) {
    std::printf("result %d\n", o.loadResult());
    std::printf("nodes %zu\nmaterials %zu\ntextures %d\ngeometries %zu\nlod groups %zu\nskin clusters %zu\n"
                "cameras %zu\nlights %zu\ninstances %zu\ncurves %zu\n",
                o.nodes().size(), o.materials().size(), o.textureRecordCount(), o.geometries().size(),
                o.lodGroups().size(), o.skinClusters().size(), o.cameras().size(), o.lights().size(),
                o.instances().size(), o.curves().size());
    for (const Geometry& g : o.geometries()) {
        std::printf("geometry %s: %d vertices, %d triangles, %d hard edges, %d shading vertices, %d render vertices, "
                    "%zu list integers, cull %d, units %d%s%s%s%s\n",
                    g.name.c_str(), g.vertexCount(), g.triangleCount(), g.hardEdgeCount, int(g.shadingVertices.size()),
                    g.renderVertices.count(), g.executeList.size(), g.cullMode, g.textureUnits,
                    g.bumpMapped ? ", bump-mapped" : "", g.hasTranslucentParts ? ", translucent" : "",
                    g.hasOpaqueParts ? ", opaque" : "", g.drawable ? "" : ", not drawn");
    }
}

}  // namespace

int runInfo(int argc, char** argv) {
    const char* path = nullptr;
    const char* textures = nullptr;
    bool json = false;
    SceneOptions options;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0) {
            json = true;
        } else if (std::strcmp(argv[i], "--strips") == 0 && i + 1 < argc) {
            const char* v = argv[++i];
            // Only "on" and "off" are accepted.
            if (std::strcmp(v, "on") != 0 && std::strcmp(v, "off") != 0) return kUsage;
            options.triangleStrips = std::strcmp(v, "on") == 0;
        } else if (std::strcmp(argv[i], "--textures") == 0 && i + 1 < argc) {
            textures = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] != 0) {
            std::fprintf(stderr, "halvorine-tool: unknown option %s\n", argv[i]);
            return kUsage;
        } else if (!path) {
            path = argv[i];
        } else {
            // A second path is a usage error, with no message.
            return kUsage;
        }
    }
    if (!path) return kUsage;
    // A file that cannot be read (missing, a folder, no permission) is said
    // with the system's reason; with --json as a document of its own.
    const std::unique_ptr<VirtualFile> probe = VirtualFile::openDiskQuietly(path, false);
    if (probe->isFailed()) {
        // openError holds an errno value, which strerror turns into text.
        const char* reason = std::strerror(probe->openError());
        if (json) {
            // The failure document keeps the result, file and log keys (result 0, empty log), so
            // scripts can read it the same way as a normal answer.
            std::printf("{\"result\":0,\"file\":");
            printString(path);
            std::printf(",\"reason\":");
            printString(reason);
            std::printf(",\"log\":[]}\n");
        } else {
            std::fprintf(stderr, "halvorine-tool: %s: %s\n", path, reason);
        }
        return 1;
    }
    // Texture names are appended to the directory directly, so it ends in a separator.
    std::string textureDir;
    if (textures) {
        textureDir = textures;
        // An empty --textures value stays empty; any other value gets a trailing '/' when it lacks
        // one.
        if (!textureDir.empty() && textureDir.back() != '/') textureDir += '/';
    } else {
        const char* slash = std::strrchr(path, '/');
        // Without --textures, the model's own folder is used: "models/ship.fob" gives "models/",
        // and a bare file name leaves it empty.
        if (slash) textureDir.assign(path, size_t(slash - path + 1));
    }

    Captured captured;
    // From here until the sink is cleared, logged lines go into captured.
    if (g_errorLog) g_errorLog->setSink(captureLine, &captured);
    int result = 0;
    {
        // The block destroys object, context and recorder before the sink is cleared, so anything
        // they log while being destroyed still reaches captured.
        GlRecorder recorder;
        RenderContext context(64, 64, 0);
        // Lines the RenderContext constructor logged are discarded here.
        captured.lines.clear();  // the capability report is not part of loading
        SceneObject object("", textureDir.c_str(), path, &context, options);
        result = object.loadResult();
        if (json) {
            printJson(path, object, captured);
        } else {
            printPlain(object);
        }
    }
    if (g_errorLog) g_errorLog->setSink(nullptr, nullptr);
    if (!json) {
        // In plain mode the log follows the summary, on stderr, once loading is over.
        for (const std::string& line : captured.lines) std::fprintf(stderr, "%s\n", line.c_str());
    }
    // A loadResult of 1 is success and gives exit 0; any other value gives 1.
    return result == 1 ? 0 : 1;
}
