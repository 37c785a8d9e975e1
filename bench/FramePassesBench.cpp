// The frame's passes against a minimal raw-GL baseline, on the machine's GL
// driver (Mesa's llvmpipe when headless) at 800 x 600 on SDL's offscreen
// driver. The scene is built in code with the FOB writer: 50 slightly
// perturbed spheres of 3,120 triangles on a 10 x 5 grid, each turning, in
// front of a 40 x 40 textured ground (a 256 x 256 texture), one point light.
//
// Variants: plain, with stencil shadows from the light, with four lights.
// In the same run the baseline draws the same prepared arrays the same way
// (fixed-function lights, one texture, arrays from memory); for shadows it
// draws volumes built once beforehand with the same stencil passes, while the
// engine rebuilds them every frame. The two draw their frames in turn (the
// baseline saving and restoring the GL state around its own), and each
// reports the median ms per frame of 120 frames (engine_ms, raw_ms) and their
// ratio. BM_FrameCpuOnly runs the
// engine's frame on the stub GL table: the CPU time outside GL.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <vector>

#include "core/Settings.h"
#include "gl/GlApi.h"
#include "render/RenderContext.h"
#include "resources/VirtualFile.h"
#include "tools/FobWriter.h"
#include "scene/FramePasses.h"
#include "support/PictureFixtures.h"
#include "BenchWindow.h"

#include <SDL.h>

namespace {

// Both the engine and the raw baseline draw into this one 800 x 600 window, taking turns.
constexpr int kWidth = 800;
constexpr int kHeight = 600;
// Frames timed per variant for each side; with this even count, median returns the upper middle
// element, index 60.
constexpr int kFrames = 120;
constexpr int kSegments = 40;  // 2 x 40 x 39 = 3120 triangles per sphere
constexpr int kColumns = 10;
constexpr int kRows = 5;
// Scene time advanced per frame: the engine gets f × 40 ms, and the baseline turns that into its
// curve time t = f × 40 × 25 × 0.001 = f, so frame 10 is t = 10.
constexpr float kFrameMs = 40.0f;
// The ground plane's z is 4 units beyond the spheres' z of 30, so the spheres lie between the
// lights (z 10 to 15) and the ground.
constexpr float kGroundZ = 34.0f;
constexpr float kFullScreen[4] = {0.0f, 0.0f, 1.0f, 1.0f};

// Deduplicates undirected edges keyed by (min, max), so a-b and b-a count once; only the first
// triangle to use an edge appends it to g.edges, in that triangle's direction.
struct EdgeSet {
    std::set<std::pair<int, int>> seen;
    void add(FobGeometry& g, int a, int b) {
        if (seen.insert({std::min(a, b), std::max(a, b)}).second) g.edges.push_back({1, a, b});
    }
};

Vector3 vertexAt(const FobGeometry& g, int i) {
    return {g.vertices[size_t(i)][0], g.vertices[size_t(i)][1], g.vertices[size_t(i)][2]};
}

// A triangle wound so that its exported normal points away from inside.
void addTriangle(FobGeometry& g, EdgeSet& edges, int a, int b, int c, const Vector3& inside, int material,
                 bool withUv) {
    // Face normal from the cross product of the two edges meeting at c; it is not normalised.
    Vector3 n = (vertexAt(g, a) - vertexAt(g, c)).cross(vertexAt(g, b) - vertexAt(g, c));
    const Vector3 centroid = (vertexAt(g, a) + vertexAt(g, b) + vertexAt(g, c)) * (1.0f / 3.0f);
    // Flip when the normal faces the inside point: swapping b and c reverses the winding and
    // negating n keeps it matching. For the ground, inside has z = 35 and every centroid has z =
    // 34, so a normal with positive z gives a negative dot and is flipped; every ground normal
    // ends with negative z.
    if (n.dot(centroid - inside) < 0.0f) {
        std::swap(b, c);
        n = -n;
    }
    FobTriangle t;
    t.vertices = {a, b, c};
    t.normal = n;
    t.material = material;
    // UV indices reuse the vertex indices, which holds because the ground's uv set has one entry
    // per vertex, in the same order.
    if (withUv) t.uv = {{a, b, c}};
    g.triangles.push_back(t);
    // Edges are added after any swap, so a newly recorded edge follows the final winding.
    edges.add(g, a, b);
    edges.add(g, b, c);
    edges.add(g, c, a);
}

// Each radius() call advances the seed by a linear congruential step and maps 16 of its bits to a
// radius from 0.99 to 1.01, so every vertex, the poles included, is jittered by up to 1%; seeding
// with k + 1 gives each sphere its own repeatable shape.
FobGeometry makeSphere(uint32_t seed) {
    FobGeometry g;
    g.name = "sphere";
    g.castsShadows = 1;
    auto radius = [&]() {
        seed = seed * 1664525u + 1013904223u;
        return 1.0f + 0.02f * (float((seed >> 8) & 0xFFFF) / 65535.0f - 0.5f);
    };
    // Index 0 is the north pole, rings 1 to 39 follow with 40 vertices each (indices 1 to 1560),
    // and the south pole is last, at 1561.
    g.vertices.push_back({0, radius(), 0, 1, 0, 0, 0});
    for (int ring = 1; ring < kSegments; ++ring) {
        const float phi = 3.14159265f * float(ring) / float(kSegments);
        for (int s = 0; s < kSegments; ++s) {
            const float theta = 6.2831853f * float(s) / float(kSegments);
            const float r = radius();
            g.vertices.push_back({r * std::sin(phi) * std::cos(theta), r * std::cos(phi),
                                  r * std::sin(phi) * std::sin(theta), 1, 0, 0, 0});
        }
    }
    g.vertices.push_back({0, -radius(), 0, 1, 0, 0, 0});
    const int south = int(g.vertices.size()) - 1;
    EdgeSet edges;
    // Ring-major index of a ring vertex; s % kSegments wraps the seam, so at(1, 40) = at(1, 0) = 1
    // and the last triangle of each ring closes on the first.
    auto at = [](int ring, int s) { return 1 + (ring - 1) * kSegments + (s % kSegments); };
    for (int s = 0; s < kSegments; ++s) {
        // Caps fan from each pole to its nearest ring, and each band quad between them becomes two
        // triangles; the order passed does not matter, since addTriangle fixes the winding.
        addTriangle(g, edges, 0, at(1, s), at(1, s + 1), {}, 0, false);
        addTriangle(g, edges, south, at(kSegments - 1, s), at(kSegments - 1, s + 1), {}, 0, false);
        for (int ring = 1; ring < kSegments - 1; ++ring) {
            addTriangle(g, edges, at(ring, s), at(ring + 1, s), at(ring + 1, s + 1), {}, 0, false);
            addTriangle(g, edges, at(ring, s), at(ring + 1, s + 1), at(ring, s + 1), {}, 0, false);
        }
    }
    return g;
}

// A 41 x 41 vertex grid over -30 to 30 in x and y at z = 34, giving 3,200 triangles; uv runs from
// 0 to 4, so the texture repeats four times each way (i = 20 gives x = 0, u = 2).
FobGeometry makeGround() {
    FobGeometry g;
    g.name = "ground";
    g.receivesShadows = 1;
    constexpr int n = 40;
    constexpr float h = 30.0f;
    std::vector<std::array<float, 2>> uv;
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            g.vertices.push_back({-h + 2 * h * i / n, -h + 2 * h * j / n, kGroundZ, 1, 0, 0, 0});
            uv.push_back({4.0f * i / n, 4.0f * j / n});
        }
    }
    g.uvSets = {uv};
    EdgeSet edges;
    const Vector3 behind{0, 0, kGroundZ + 1.0f};  // the face looks towards the camera
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // a is the cell's corner, b its neighbour in x, d the vertex in the next row and c the
            // diagonal; with n = 40, cell (0, 0) gives a = 0, b = 1, c = 42, d = 41.
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
            addTriangle(g, edges, a, c, b, behind, 1, true);
            addTriangle(g, edges, a, d, c, behind, 1, true);
        }
    }
    return g;
}

// Node 0 is the root and geometry 0 the ground, which makeRaw and drawGround rely on; spheres take
// nodes 1 to 50, each parented to the root, and the light nodes follow. lights must be at most 4,
// the size of places.
FobFile makeScene(int lights) {
    FobFile f;
    FobTexture texture;
    texture.names = {"ground.bmp"};
    f.textures = {texture};
    FobMaterial sphere;
    sphere.name = "sphere";
    sphere.colour = {0.8f, 0.7f, 0.6f};
    FobMaterial ground;
    ground.name = "ground";
    ground.layers = {{0, 0}};
    f.materials = {sphere, ground};
    FobNode root;
    root.name = "root";
    f.nodes.push_back(root);
    FobGeometry groundMesh = makeGround();
    groundMesh.node = 0;
    f.geometries.push_back(groundMesh);
    for (int k = 0; k < kColumns * kRows; ++k) {
        FobNode node;
        node.name = "sphere";
        node.parent = 0;
        // Column k % 10 and row k / 10 at 3-unit spacing, so x runs from -13.5 to 13.5 and y from
        // -6 to 6; k = 23 sits at (-4.5, 0, 30).
        node.translation = {-13.5f + 3.0f * float(k % kColumns), -6.0f + 3.0f * float(k / kColumns), 30.0f};
        FobCurve spin;
        spin.channel = 4;  // rotation y
        // One full turn about y between key 0 and key 100, which the baseline reproduces as 3.6
        // degrees per unit of t.
        spin.keys = {{0, 0, 45, 45}, {100, 360, 45, 45}};
        node.curves = {spin};
        f.nodes.push_back(node);
        FobGeometry mesh = makeSphere(uint32_t(k + 1));
        mesh.node = int32_t(f.nodes.size()) - 1;
        f.geometries.push_back(mesh);
    }
    const Vector3 places[4] = {{5, -5, 15}, {-10, -8, 12}, {12, 6, 10}, {-6, 8, 14}};
    for (int l = 0; l < lights; ++l) {
        FobNode node;
        node.name = "light";
        node.translation = places[l];
        f.nodes.push_back(node);
        FobLight light;
        light.name = "light";
        light.node = int32_t(f.nodes.size()) - 1;
        light.castsShadows = 1;
        // A single light gets full intensity; four lights get 0.4 each.
        light.intensity = lights == 1 ? 1.0f : 0.4f;
        f.lights.push_back(light);
    }
    return f;
}

// Rewrites the ground texture into a fixed temporary directory on every call and returns that
// directory with a trailing slash, so the loader can append ground.bmp, the name the scene's
// texture entry uses.
std::string textureDirectory() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "halvorine-bench-frame";
    std::filesystem::create_directories(dir);
    const Bytes bmp = encodeBmp(makePattern(256, 256, false));
    std::ofstream(dir / "ground.bmp", std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
    return dir.string() + "/";
}

// Builds the scene, serialises it with the FOB writer and loads it back from memory, so no scene
// file is read from disk.
std::unique_ptr<SceneObject> loadScene(int lights, RenderContext* context) {
    SceneOptions options;
    auto object = std::make_unique<SceneObject>(context, options);
    const std::vector<uint8_t> bytes = FobWriter::write(makeScene(lights));
    auto file = VirtualFile::openMemory("bench.fob", bytes.data(), bytes.size());
    object->loadFrom(*file, "bench.fob", textureDirectory().c_str());
    return object;
}

// Reorders ms in place so that only the middle position is sorted; for even sizes it returns the
// upper middle element, not the mean of the two. ms must not be empty.
double median(std::vector<double>& ms) {
    std::nth_element(ms.begin(), ms.begin() + long(ms.size() / 2), ms.end());
    return ms[ms.size() / 2];
}

// --- The raw baseline ---------------------------------------------------------------

struct RawMesh {
    // These point into the loaded SceneObject's render arrays, so the object must outlive the
    // RawScene; uv is null when the geometry has no uv set.
    const float* positions;
    const float* normals;
    const float* uv;
    std::vector<uint32_t> indices;
    // Index into the object's nodes, used for the sphere's placement and for its shadow volume's
    // world matrix.
    int node;
    // Filled only for shadows, and only where the engine's volume was built; drawing skips meshes
    // with no volume indices.
    std::vector<float> volume;        // prebuilt shadow volume
    std::vector<uint32_t> volumeIndices;
};

struct RawScene {
    std::vector<RawMesh> meshes;  // ground first
    unsigned texture = 0;
    std::vector<Vector3> lights;  // world positions
    std::vector<ColourRgba> colours;
    float projection[16];
};

// Collects the triangle indices from each geometry's execute list. A kOpDrawTriangleList op is
// followed by a count n and n indices; any other op is skipped as two words, and kOpEnd stops the
// walk. For example, [draw, 3, 7, 8, 9, end] yields 7, 8, 9 and stops at word 5.
RawScene makeRaw(const SceneObject& object, bool shadows, float reach) {
    RawScene raw;
    for (const Geometry& g : object.geometries()) {
        RawMesh m{g.renderVertices.positions.data(), g.renderVertices.normals.data(),
                  g.uvSetCount > 0 ? g.renderVertices.uv[0].data() : nullptr, {}, g.node, {}, {}};
        for (size_t at = 0; at < g.executeList.size();) {
            const int32_t op = g.executeList[at];
            if (op == kOpEnd) break;
            if (op == kOpDrawTriangleList) {
                const int32_t n = g.executeList[at + 1];
                m.indices.insert(m.indices.end(), g.executeList.begin() + long(at) + 2, g.executeList.begin() + long(at) + 2 + n);
                at += 2 + size_t(n);
            } else {
                at += 2;
            }
        }
        raw.meshes.push_back(std::move(m));
    }
    // The ground's texture: the GL name of entry 0 of the object's first texture.
    raw.texture = unsigned(object.textures()[0]->entry(0).glTexture);
    for (const auto& l : object.lights()) {
        raw.lights.push_back(l->worldPosition());
        raw.colours.push_back(l->diffuseOut());
    }
    if (shadows) {
        // Volumes built once from the first frame's placement, as long as the
        // engine's (they reach the farthest ground corner the light lights).
        const std::span<const ShadowVolume> volumes = object.shadowVolumes();
        // Volumes are indexed like geometries, so volume i belongs to mesh i. Each is rebuilt on a
        // copy, leaving the engine's own volume untouched, for light 0 only and from the node's
        // world matrix at this moment, so the baseline's volumes do not turn with the spheres.
        for (size_t i = 0; i < raw.meshes.size(); ++i) {
            if (!volumes[i].isBuilt()) continue;
            ShadowVolume copy = volumes[i];
            copy.buildFor(object.nodes()[size_t(raw.meshes[i].node)].world(), raw.lights[0], reach, true);
            raw.meshes[i].volume.assign(copy.volumeVertices().begin(), copy.volumeVertices().end());
            raw.meshes[i].volumeIndices.assign(copy.volumeIndices().begin(), copy.volumeIndices().end());
        }
    }
    // Must run after the engine's first frame, which leaves its projection matrix in GL.
    gl.GetFloatv(GL_PROJECTION_MATRIX, raw.projection);
    return raw;
}

void loadMatrix(const Matrix4x3& m) {
    float out[16];
    m.writeGlModelViewMatrix(out);
    gl.LoadMatrixf(out);
}

// The caller must already have enabled the vertex and normal arrays; the texture coordinate
// pointer is set only for meshes with uv, and indices go from client memory as 32-bit values.
void drawMesh(const RawMesh& m, const Matrix4x3& modelView) {
    loadMatrix(modelView);
    gl.VertexPointer(3, GL_FLOAT, 0, m.positions);
    gl.NormalPointer(GL_FLOAT, 0, m.normals);
    if (m.uv) gl.TexCoordPointer(2, GL_FLOAT, 0, m.uv);
    gl.DrawElements(GL_TRIANGLES, GLsizei(m.indices.size()), GL_UNSIGNED_INT, m.indices.data());
}

// The ground (the first mesh, drawn first as the engine draws its table in
// order) textured; lit, or with shadows unlit before the volumes.
void drawGround(const RawScene& raw, const Camera& camera, bool lit) {
    // Only light 0 is switched off for the unlit pass; that is enough because the shadow variant
    // runs with one light.
    if (!lit) gl.Disable(GL_LIGHT0);
    gl.Enable(GL_TEXTURE_2D);
    gl.BindTexture(GL_TEXTURE_2D, raw.texture);
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    drawMesh(raw.meshes[0], camera.view());
    gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.Disable(GL_TEXTURE_2D);
    if (!lit) gl.Enable(GL_LIGHT0);
}

void rawFrame(const RawScene& raw, const SceneObject& object, const Camera& camera, float t, bool shadows) {
    // Stencil starts at 128 so the volume passes can count up and down around it; the later
    // stencil clear uses the same value.
    gl.ClearStencil(128);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadMatrixf(raw.projection);
    gl.MatrixMode(GL_MODELVIEW);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.DepthMask(GL_TRUE);
    gl.Enable(GL_CULL_FACE);
    gl.CullFace(GL_BACK);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_STENCIL_TEST);
    gl.Enable(GL_LIGHTING);
    // The engine's lighting model.
    gl.Enable(GL_NORMALIZE);
    gl.LightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
    gl.LightModeli(GL_LIGHT_MODEL_COLOR_CONTROL_EXT, GL_SEPARATE_SPECULAR_COLOR_EXT);
    loadMatrix(camera.view());
    // Positions are given while the camera's view is loaded, so GL stores them in eye space; w = 1
    // makes each one a point light.
    for (size_t l = 0; l < raw.lights.size(); ++l) {
        const float position[4] = {raw.lights[l].x, raw.lights[l].y, raw.lights[l].z, 1.0f};
        gl.Lightfv(GLenum(GL_LIGHT0 + l), GL_POSITION, position);
        gl.Lightfv(GLenum(GL_LIGHT0 + l), GL_DIFFUSE, raw.colours[l].data());
        gl.Enable(GLenum(GL_LIGHT0 + l));
    }
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_NORMAL_ARRAY);
    // The sphere material's colour, used for the ground and the spheres alike.
    const float white[4] = {0.8f, 0.7f, 0.6f, 1.0f};
    gl.Materialfv(GL_FRONT, GL_DIFFUSE, white);
    // Without shadows the ground is drawn lit once; with shadows it is drawn unlit here and then
    // lit again additively after the volumes.
    drawGround(raw, camera, !shadows);
    // Spheres, turning as the engine turns them.
    for (size_t i = 1; i < raw.meshes.size(); ++i) {
        // Rotation about y of 3.6 degrees per unit of t, then the node's world translation: at t =
        // 25 each sphere has turned 90 degrees.
        Matrix4x3 m = Matrix4x3::identity();
        m.rotateEuler(0.0f, t * 3.6f * kDegreesToRadians, 0.0f);
        m.setTranslation(object.nodes()[size_t(raw.meshes[i].node)].world().translation());
        drawMesh(raw.meshes[i], m * camera.view());
    }
    if (shadows) {
        // Then lit additively outside the shadows.
        gl.Clear(GL_STENCIL_BUFFER_BIT);
        gl.Disable(GL_LIGHTING);
        gl.DisableClientState(GL_NORMAL_ARRAY);
        gl.Enable(GL_STENCIL_TEST);
        gl.StencilFunc(GL_ALWAYS, 1, 1);
        // Depth and colour writes are off, so the volumes change only the stencil.
        gl.DepthMask(GL_FALSE);
        gl.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        loadMatrix(camera.view());
        for (const RawMesh& m : raw.meshes) {
            if (m.volumeIndices.empty()) continue;
            gl.VertexPointer(3, GL_FLOAT, 0, m.volume.data());
            // Culling front faces draws back faces, which raise the count where the depth test
            // fails; front faces then lower it. A ground pixel inside one volume ends at 129, and
            // one outside every volume at 128.
            gl.CullFace(GL_FRONT);
            gl.StencilOp(GL_KEEP, GL_INCR, GL_KEEP);
            gl.DrawElements(GL_TRIANGLES, GLsizei(m.volumeIndices.size()), GL_UNSIGNED_INT, m.volumeIndices.data());
            gl.CullFace(GL_BACK);
            gl.StencilOp(GL_KEEP, GL_DECR, GL_KEEP);
            gl.DrawElements(GL_TRIANGLES, GLsizei(m.volumeIndices.size()), GL_UNSIGNED_INT, m.volumeIndices.data());
        }
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // Passes where 129 > stencil, that is at 128 or below, outside every volume; a shadowed
        // pixel at 129 stays unlit.
        gl.StencilFunc(GL_GREATER, 129, 255);
        gl.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        gl.Enable(GL_LIGHTING);
        gl.EnableClientState(GL_NORMAL_ARRAY);
        gl.Enable(GL_BLEND);
        // Adds the lit ground onto the unlit one; GL_LEQUAL lets the same surface pass the depth
        // test a second time.
        gl.BlendFunc(GL_ONE, GL_ONE);
        drawGround(raw, camera, true);
        gl.Disable(GL_BLEND);
        gl.Disable(GL_STENCIL_TEST);
        gl.DepthMask(GL_TRUE);
    }
    // Waits for GL, so the timed span includes the drawing itself and not only its submission.
    gl.Finish();
}

// The raw frames run between the engine's: they leave the GL state as they
// found it, so the render context's cache stays true.
using PushAttribFunction = void (*)(GLbitfield);
using PopAttribFunction = void (*)();

// The push and pop entry points are fetched from the driver on construction; usable() is false if
// any of them is missing, and compare then skips the benchmark.
struct SavedState {
    PushAttribFunction pushAttrib = reinterpret_cast<PushAttribFunction>(SDL_GL_GetProcAddress("glPushAttrib"));
    PopAttribFunction popAttrib = reinterpret_cast<PopAttribFunction>(SDL_GL_GetProcAddress("glPopAttrib"));
    PushAttribFunction pushClientAttrib =
        reinterpret_cast<PushAttribFunction>(SDL_GL_GetProcAddress("glPushClientAttrib"));
    PopAttribFunction popClientAttrib = reinterpret_cast<PopAttribFunction>(SDL_GL_GetProcAddress("glPopClientAttrib"));
    bool usable() const { return pushAttrib && popAttrib && pushClientAttrib && popClientAttrib; }
    // Attributes first, then both matrices; restore undoes them in reverse order, and popping
    // GL_ALL_ATTRIB_BITS also restores the matrix mode.
    void save() const {
        pushAttrib(GL_ALL_ATTRIB_BITS);
        pushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
        gl.MatrixMode(GL_PROJECTION);
        gl.PushMatrix();
        gl.MatrixMode(GL_MODELVIEW);
        gl.PushMatrix();
    }
    void restore() const {
        gl.MatrixMode(GL_PROJECTION);
        gl.PopMatrix();
        gl.MatrixMode(GL_MODELVIEW);
        gl.PopMatrix();
        popClientAttrib();
        popAttrib();
    }
};

// --- The benchmarks ------------------------------------------------------------------

void compare(benchmark::State& state, int lights, bool shadows) {
    // Created before, and outside, the block below, so everything that draws in its context is
    // destroyed first, as BenchWindow requires.
    const BenchWindow window(state, kWidth, kHeight);
    if (!window.ok()) return;
    {
        RenderContext rc(kWidth, kHeight, 8);
        const auto object = loadScene(lights, &rc);
        Camera camera("eye", -1, 1.0f, 1000.0f);
        camera.setOpenAngle(60.0f);
        camera.update({}, {}, 0.0f);
        FrameOptions options;
        options.viewport = kFullScreen;
        options.shadows = shadows;
        FramePasses passes(rc, options);
        const SceneEntry entries[] = {{object.get(), 0.0f}};
        std::vector<double> engine(kFrames), raw(kFrames);
        double engineMs = 0, rawMs = 0;
        const SavedState saved;
        if (!saved.usable()) {
            state.SkipWithError("no glPushAttrib");
            return;
        }
        auto engineFrame = [&](int f) {
            SceneStatistics stats;
            const auto start = std::chrono::steady_clock::now();
            passes.renderFrame(camera, entries, float(f) * kFrameMs, stats);
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        };
        engineFrame(0);  // places the nodes and lights the baseline copies
        // Uses the engine's shadow reach for light 0, so the baseline's volumes are as long as the
        // engine's.
        const RawScene scene = makeRaw(*object, shadows, passes.shadowReach(0));
        auto rawFrameAt = [&](int f) {
            saved.save();
            // Frame f as the baseline's curve time: f × 40 ms × 25 per second, so f = 60 gives t =
            // 60 and 216 degrees of turn.
            const float t = float(f) * kFrameMs * 25.0f * 0.001f;
            const auto start = std::chrono::steady_clock::now();
            rawFrame(scene, *object, camera, t, shadows);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            saved.restore();
            return ms;
        };
        // With Iterations(1) the loop runs once and draws 240 frames; the counters, not the
        // reported time, are the result.
        for (auto _ : state) {
            // Frame by frame in turn, so a busy machine slows both alike.
            for (int f = 0; f < kFrames; ++f) {
                engine[size_t(f)] = engineFrame(f);
                raw[size_t(f)] = rawFrameAt(f);
            }
            engineMs = median(engine);
            rawMs = median(raw);
        }
        state.counters["engine_ms"] = engineMs;
        state.counters["raw_ms"] = rawMs;
        // Above 1 the engine is slower than the baseline: 6 ms against 4 ms gives 1.5.
        state.counters["ratio"] = engineMs / rawMs;
    }
}

void BM_FramePlain(benchmark::State& state) { compare(state, 1, false); }
void BM_FrameShadows(benchmark::State& state) { compare(state, 1, true); }
void BM_FrameFourLights(benchmark::State& state) { compare(state, 4, false); }
BENCHMARK(BM_FramePlain)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FrameShadows)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FrameFourLights)->Unit(benchmark::kMillisecond)->Iterations(1);

// The engine's frame with shadows on the stub GL table: the CPU work outside GL.
void BM_FrameCpuOnly(benchmark::State& state) {
    // The default settings and the stub GL table must be in place before the render context and
    // the scene are created; textures are not loaded, hence the empty directory.
    g_settings.setDefaults();
    loadGlStub();
    RenderContext rc(kWidth, kHeight, 8);
    SceneOptions sceneOptions;
    sceneOptions.loadTextures = false;
    auto object = std::make_unique<SceneObject>(&rc, sceneOptions);
    const std::vector<uint8_t> bytes = FobWriter::write(makeScene(1));
    auto file = VirtualFile::openMemory("bench.fob", bytes.data(), bytes.size());
    object->loadFrom(*file, "bench.fob", "");
    Camera camera("eye", -1, 1.0f, 1000.0f);
    camera.setOpenAngle(60.0f);
    camera.update({}, {}, 0.0f);
    FrameOptions options;
    options.viewport = kFullScreen;
    // Argument 0 turns shadows off and 1 turns them on.
    options.shadows = state.range(0) != 0;
    FramePasses passes(rc, options);
    const SceneEntry entries[] = {{object.get(), 0.0f}};
    int f = 0;
    for (auto _ : state) {
        SceneStatistics stats;
        // Scene time keeps advancing across iterations, so each frame sees the spheres at a new
        // angle.
        passes.renderFrame(camera, entries, float(f++) * kFrameMs, stats);
        benchmark::DoNotOptimize(stats);
    }
}
BENCHMARK(BM_FrameCpuOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
