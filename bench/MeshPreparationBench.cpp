// Object loading: read + prepare a generated grid mesh (FOB, written by the
// FOB writer) with strips off and on, beside the same mesh imported by
// Assimp from a GLB this file writes (JoinIdenticalVertices, GenSmoothNormals
// and ImproveCacheLocality). Every run reports the ACMR of its draw order
// (vertex misses per triangle in a FIFO cache of 16 entries).
//
//   ./build/halvorine-bench --benchmark_filter=MeshLoad
#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "core/LoadMemoryScope.h"
#include "resources/VirtualFile.h"
#include "tools/FobWriter.h"
#include "scene/SceneObject.h"

namespace {

// Cache depth for the ACMR figure: Fifo remembers at most this many of the most recently missed
// indices, so a vertex fetched again before 16 newer misses counts as a hit.
constexpr int kFifoSize = 16;

// A square-ish grid of about `triangles` triangles over a rolling height
// field: one UV per vertex, every seventh edge hard, the left and right halves
// in two materials.
struct GridMesh {
    // w and h count quads across and down, so the grid has (w + 1) × (h + 1) vertices and 2 × w ×
    // h triangles.
    int w = 0;
    int h = 0;
    std::vector<float> positions;  // 3 per vertex
    std::vector<float> uv;         // 2 per vertex
    std::vector<int32_t> corners;  // 3 per triangle
    std::vector<int32_t> material;  // per triangle
};

// The grid is built row-major from the bottom row, two triangles per quad, so the triangle order
// is already the order a scan would draw them in.
GridMesh makeGridMesh(int triangles) {
    GridMesh m;
    // w is about sqrt(triangles / 2) and h rounds up so that 2 × w × h is at least the request.
    // For 100000, w = 223 and h = (50000 + 222) / 223 = 225, which gives 100350 triangles.
    m.w = int(std::sqrt(double(triangles) / 2.0));
    m.h = (triangles / 2 + m.w - 1) / m.w;
    for (int y = 0; y <= m.h; ++y) {
        for (int x = 0; x <= m.w; ++x) {
            // Height is 2·sin(0.07x)·cos(0.05y), so z stays within [-2, 2] while x and y are whole
            // grid units.
            m.positions.insert(m.positions.end(),
                               {float(x), float(y), 2.0f * std::sin(float(x) * 0.07f) * std::cos(float(y) * 0.05f)});
            // One UV per vertex, repeating every 16 grid units. Keeping them one per vertex lets
            // the FOB triangles reuse their vertex indices as UV indices.
            m.uv.insert(m.uv.end(), {float(x) / 16.0f, float(y) / 16.0f});
        }
    }
    // Row-major vertex index with rows of w + 1 vertices.
    auto at = [&](int x, int y) { return y * (m.w + 1) + x; };
    for (int y = 0; y < m.h; ++y) {
        for (int x = 0; x < m.w; ++x) {
            // a, b, c and d go round the quad from (x, y). Both triangles share the a–c diagonal
            // and keep the same winding.
            const int a = at(x, y), b = at(x + 1, y), c = at(x + 1, y + 1), d = at(x, y + 1);
            // Columns left of w / 2 take material 0 and the rest take 1. With w = 223, columns 0
            // to 110 are material 0.
            const int32_t material = x < m.w / 2 ? 0 : 1;
            m.corners.insert(m.corners.end(), {a, b, c, a, c, d});
            m.material.insert(m.material.end(), {material, material});
        }
    }
    return m;
}

// Writes the grid as one node, two materials named left and right, and one geometry, then
// serializes it with FobWriter. Each vertex record is the position followed by four ones.
std::vector<uint8_t> writeFob(const GridMesh& m) {
    FobFile file;
    file.nodes.emplace_back().name = "grid";
    for (const char* name : {"left", "right"}) file.materials.emplace_back().name = name;
    FobGeometry g;
    g.name = "grid";
    for (size_t v = 0; v < m.positions.size() / 3; ++v) {
        g.vertices.push_back({m.positions[3 * v], m.positions[3 * v + 1], m.positions[3 * v + 2], 1, 1, 1, 1});
    }
    g.uvSets.emplace_back();
    for (size_t v = 0; v < m.uv.size() / 2; ++v) g.uvSets[0].push_back({m.uv[2 * v], m.uv[2 * v + 1]});
    g.triangles.resize(m.material.size());
    std::map<std::pair<int32_t, int32_t>, bool> seen;
    for (size_t t = 0; t < g.triangles.size(); ++t) {
        FobTriangle& tri = g.triangles[t];
        for (int c = 0; c < 3; ++c) tri.vertices[size_t(c)] = m.corners[3 * t + size_t(c)];
        // The UV indices equal the vertex indices because uvSets[0] holds exactly one UV per
        // vertex, in vertex order.
        tri.uv = {tri.vertices};
        tri.material = m.material[t];
        // Every face normal is +Z, whatever the height field does.
        tri.normal = {0, 0, 1};
        for (int c = 0; c < 3; ++c) {
            const int32_t a = tri.vertices[size_t(c)], b = tri.vertices[size_t((c + 1) % 3)];
            // seen keys each undirected edge by (min, max), so a–b and b–a match. A shared edge is
            // therefore recorded once, by the first triangle that reaches it.
            if (!seen.emplace(std::minmax(a, b), true).second) continue;
            // Recorded edges 0, 7, 14 and so on get flag 0, the hard ones. Every other edge gets
            // 1.
            const int32_t smooth = g.edges.size() % 7 == 0 ? 0 : 1;
            g.edges.push_back({smooth, a, b});
        }
    }
    file.geometries.push_back(std::move(g));
    return FobWriter::write(file);
}

// A binary glTF of the same triangles, unindexed (three vertices per
// triangle, as a flat export gives them), one primitive per material.
std::vector<uint8_t> writeGlb(const GridMesh& m) {
    // bin holds every primitive's position and UV arrays back to back. views, accessors and
    // primitives collect the matching JSON array entries as text.
    std::vector<uint8_t> bin;
    auto append = [&](const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        bin.insert(bin.end(), bytes, bytes + size);
    };
    std::string views, accessors, primitives;
    // One pass per material. Each of its triangles is copied out as three fresh vertices, so count
    // is three times that material's triangle count.
    for (int32_t material = 0; material < 2; ++material) {
        std::vector<float> positions, uv;
        // lo and hi gather the per-axis min and max that glTF requires on a POSITION accessor.
        float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
        for (size_t t = 0; t < m.material.size(); ++t) {
            if (m.material[t] != material) continue;
            for (int c = 0; c < 3; ++c) {
                const size_t v = size_t(m.corners[3 * t + size_t(c)]);
                for (int k = 0; k < 3; ++k) {
                    positions.push_back(m.positions[3 * v + size_t(k)]);
                    lo[k] = std::min(lo[k], positions.back());
                    hi[k] = std::max(hi[k], positions.back());
                }
                uv.insert(uv.end(), {m.uv[2 * v], m.uv[2 * v + 1]});
            }
        }
        const size_t count = positions.size() / 3;
        // Each material owns two buffer views and two accessors with matching numbers: position at
        // 2 × material and UV at 2 × material + 1. Material 1 therefore uses 2 and 3.
        const int base = material * 2;
        char text[512];
        // A leading comma is added only when the list already has an entry, which keeps the JSON
        // array valid. byteOffset is bin.size() read before the append that follows.
        std::snprintf(text, sizeof text, "%s{\"buffer\":0,\"byteOffset\":%zu,\"byteLength\":%zu}", views.empty() ? "" : ",",
                      bin.size(), positions.size() * 4);
        views += text;
        append(positions.data(), positions.size() * 4);
        std::snprintf(text, sizeof text, ",{\"buffer\":0,\"byteOffset\":%zu,\"byteLength\":%zu}", bin.size(), uv.size() * 4);
        views += text;
        append(uv.data(), uv.size() * 4);
        // 5126 is the glTF componentType for 32-bit float. Both accessors share the same count,
        // one position and one UV per emitted vertex.
        std::snprintf(text, sizeof text,
                      "%s{\"bufferView\":%d,\"componentType\":5126,\"count\":%zu,\"type\":\"VEC3\","
                      "\"min\":[%g,%g,%g],\"max\":[%g,%g,%g]},"
                      "{\"bufferView\":%d,\"componentType\":5126,\"count\":%zu,\"type\":\"VEC2\"}",
                      accessors.empty() ? "" : ",", base, count, lo[0], lo[1], lo[2], hi[0], hi[1], hi[2], base + 1,
                      count);
        accessors += text;
        std::snprintf(text, sizeof text, "%s{\"attributes\":{\"POSITION\":%d,\"TEXCOORD_0\":%d},\"material\":%d}",
                      primitives.empty() ? "" : ",", base, base + 1, material);
        primitives += text;
    }
    std::string json = "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
                       "\"nodes\":[{\"mesh\":0}],\"materials\":[{\"name\":\"left\"},{\"name\":\"right\"}],"
                       "\"meshes\":[{\"primitives\":[" + primitives + "]}],"
                       "\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) + "}],"
                       "\"bufferViews\":[" + views + "],\"accessors\":[" + accessors + "]}";
    while (json.size() % 4) json += ' ';
    while (bin.size() % 4) bin.push_back(0);
    // GLB chunks must be 4-byte aligned, which is why the JSON was padded with spaces and the
    // binary chunk with zeros above.
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) {
        uint8_t bytes[4];
        std::memcpy(bytes, &v, 4);
        out.insert(out.end(), bytes, bytes + 4);
    };
    u32(0x46546C67);  // "glTF"
    u32(2);
    // Total length is the 12-byte header, the 8-byte JSON chunk header, the JSON, the 8-byte BIN
    // chunk header and the binary data.
    u32(uint32_t(12 + 8 + json.size() + 8 + bin.size()));
    u32(uint32_t(json.size()));
    u32(0x4E4F534A);  // "JSON"
    out.insert(out.end(), json.begin(), json.end());
    u32(uint32_t(bin.size()));
    u32(0x004E4942);  // "BIN\0"
    out.insert(out.end(), bin.begin(), bin.end());
    return out;
}

struct Inputs {
    std::vector<uint8_t> fob;
    std::vector<uint8_t> glb;
};

// Generated inputs are cached per triangle count in a function-local static map, so each size is
// built once for all benchmarks that share it. The returned reference stays valid because std::map
// never moves its elements.
const Inputs& inputsFor(int triangles) {
    static std::map<int, Inputs> made;
    auto found = made.find(triangles);
    if (found != made.end()) return found->second;
    const GridMesh mesh = makeGridMesh(triangles);
    return made[triangles] = Inputs{writeFob(mesh), writeGlb(mesh)};
}

// Vertex misses of a FIFO cache over an index stream.
class Fifo {
public:
    // Linear search over at most kFifoSize entries. A hit leaves the order unchanged, so this is
    // FIFO, not LRU. A miss appends the index and drops the oldest entry once there are 17.
    void fetch(int64_t index) {
        for (int64_t entry : entries) {
            if (entry == index) return;
        }
        ++misses;
        entries.push_back(index);
        if (entries.size() > kFifoSize) entries.pop_front();
    }
    int64_t misses = 0;

private:
    std::deque<int64_t> entries;
};

// Walks the execute list as op, count, indices. The material and texture ops are skipped as an op
// plus one word. Any other op is taken as a draw of n indices, and the walk stops at kOpEnd or the
// end of the list.
double acmrOf(const std::vector<int32_t>& list) {
    Fifo fifo;
    int64_t triangles = 0;
    for (size_t at = 0; at < list.size();) {
        const int32_t op = list[at];
        if (op == kOpEnd) break;
        if (op == kOpSetMaterial || op == kOpSetTexture1 || op == kOpSetTexture2) {
            at += 2;
            continue;
        }
        const int32_t n = list[at + 1];
        for (int32_t k = 0; k < n; ++k) fifo.fetch(list[at + 2 + size_t(k)]);
        // A triangle list of n indices counts n / 3 triangles; any other draw counts n − 2. For
        // example, a 6-index strip counts 4 triangles.
        triangles += op == kOpDrawTriangleList ? n / 3 : n - 2;
        at += 2 + size_t(n);
    }
    // A list with no triangles reports 0 rather than dividing by zero.
    return triangles ? double(fifo.misses) / double(triangles) : 0.0;
}

// Feeds every Assimp face, mesh by mesh, into one shared FIFO and counts each face as one
// triangle.
double acmrOf(const aiScene& scene) {
    Fifo fifo;
    int64_t triangles = 0;
    int64_t base = 0;  // meshes have vertex arrays of their own
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& mesh = *scene.mMeshes[m];
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            for (unsigned k = 0; k < mesh.mFaces[f].mNumIndices; ++k) fifo.fetch(base + mesh.mFaces[f].mIndices[k]);
            ++triangles;
        }
        // Offsetting by the vertices of earlier meshes keeps indices from different meshes from
        // being taken as cache hits.
        base += mesh.mNumVertices;
    }
    return triangles ? double(fifo.misses) / double(triangles) : 0.0;
}

// range(0) triangles, range(1) strips on.
void BM_MeshLoadFob(benchmark::State& state) {
    const Inputs& in = inputsFor(int(state.range(0)));
    const LoadMemoryScope loading;  // as the engine loads its objects
    SceneOptions options;
    options.loadTextures = false;
    // A nonzero range(1) switches strip building on.
    options.triangleStrips = state.range(1) != 0;
    double acmr = 0;
    int64_t renderVertices = 0;
    for (auto _ : state) {
        // The object and the memory file are created inside the timed loop, so each iteration
        // times a full read and prepare.
        SceneObject object(nullptr, options);
        auto file = VirtualFile::openMemory("grid.fob", in.fob.data(), in.fob.size());
        // Any result other than 1, or no geometry at all, ends the benchmark with an error.
        if (object.loadFrom(*file, "grid.fob", "") != 1 || object.geometries().empty()) {
            state.SkipWithError("the grid did not load");
            return;
        }
        // ACMR and the vertex count are computed with timing paused. Only the last iteration's
        // values reach the counters.
        state.PauseTiming();
        acmr = acmrOf(object.geometries()[0].executeList);
        renderVertices = object.geometries()[0].renderVertices.count();
        state.ResumeTiming();
    }
    state.counters["ACMR"] = acmr;
    state.counters["vertices"] = double(renderVertices);
}

void BM_MeshLoadAssimpGlb(benchmark::State& state) {
    const Inputs& in = inputsFor(int(state.range(0)));
    const LoadMemoryScope loading;
    double acmr = 0;
    int64_t vertices = 0;
    for (auto _ : state) {
        // A fresh Importer each iteration means nothing from the previous scene is reused. The
        // "glb" hint names the format of the memory buffer.
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFileFromMemory(
            in.glb.data(), in.glb.size(),
            aiProcess_JoinIdenticalVertices | aiProcess_GenSmoothNormals | aiProcess_ImproveCacheLocality, "glb");
        if (!scene) {
            state.SkipWithError(importer.GetErrorString());
            return;
        }
        state.PauseTiming();
        acmr = acmrOf(*scene);
        // Reset because the loop below adds up the vertices of every mesh.
        vertices = 0;
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) vertices += scene->mMeshes[m]->mNumVertices;
        state.ResumeTiming();
    }
    state.counters["ACMR"] = acmr;
    state.counters["vertices"] = double(vertices);
}

// The iteration counts are fixed and small, since each iteration loads a whole 100000- or
// 1000000-triangle mesh.
BENCHMARK(BM_MeshLoadFob)->Args({100000, 0})->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MeshLoadFob)->Args({100000, 1})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MeshLoadAssimpGlb)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MeshLoadFob)->Args({1000000, 0})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MeshLoadFob)->Args({1000000, 1})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MeshLoadAssimpGlb)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
