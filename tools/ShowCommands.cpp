#include "tools/ShowCommands.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "render/PictureWriter.h"
#include "motion/AnimCurve.h"
#include "scene/FobWriter.h"

namespace {

constexpr float kTwoPi = 6.2831853f;

// Pixels for the picture writer (bytes red, green, blue, alpha in memory).
uint32_t rgb(int r, int g, int b) {
    auto c = [](int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    return c(r) | c(g) << 8 | c(b) << 16 | 0xFF000000u;
}

// A box of half size (hx, hy, hz) around centre, every edge hard. Each
// triangle carries its exported face normal: without one the loader takes
// the opposite winding and would draw the box inside out.
FobGeometry makeBox(const std::string& name, int node, Vector3 centre, Vector3 half, int material) {
    FobGeometry g;
    g.name = name;
    g.node = node;
    g.castsShadows = 1;
    g.receivesShadows = 1;
    for (int i = 0; i < 8; ++i) {
        g.vertices.push_back({centre.x + ((i & 1) ? half.x : -half.x), centre.y + ((i & 2) ? half.y : -half.y),
                              centre.z + ((i & 4) ? half.z : -half.z), 1, 0, 0, 0});
    }
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    const auto at = [&g](int i) {
        return Vector3{g.vertices[size_t(i)][0], g.vertices[size_t(i)][1], g.vertices[size_t(i)][2]};
    };
    // The outward normal of a triangle wound a, b, c: (a - c) x (b - c).
    const auto faceNormal = [&at](int a, int b, int c) { return (at(a) - at(c)).cross(at(b) - at(c)); };
    for (const auto& f : faces) {
        g.triangles.push_back({{f[0], f[1], f[2]}, {}, faceNormal(f[0], f[1], f[2]), material});
        g.triangles.push_back({{f[0], f[2], f[3]}, {}, faceNormal(f[0], f[2], f[3]), material});
        for (int k = 0; k < 4; ++k) {
            const int a = f[k], b = f[(k + 1) % 4];
            if (a < b) g.edges.push_back({0, a, b});
        }
        g.edges.push_back({1, f[0], f[2]});
    }
    return g;
}

FobMaterial material(const std::string& name, Vector3 colour, Vector3 ambient) {
    FobMaterial m;
    m.name = name;
    m.shading = 1;
    m.colour = colour;
    m.ambient = ambient;
    m.specular = {0.6f, 0.6f, 0.6f};
    m.specularPower = 40.0f;
    return m;
}

// A curve rising linearly by step every span frames, for ever.
FobCurve spin(int channel, float span, float step) {
    FobCurve c;
    c.channel = channel;
    c.preInfinity = 1;  // cycle with offset
    c.postInfinity = 1;
    const float angle = std::atan2(step, span) * 57.29578f;
    c.keys = {{0, 0, angle, angle}, {span, step, angle, angle}};
    return c;
}

FobCurve sway(int channel, float span, float low, float high) {
    FobCurve c;
    c.channel = channel;
    c.preInfinity = 0;  // cycle
    c.postInfinity = 0;
    c.keys = {{0, low, 0, 0}, {span / 2, high, 0, 0}, {span, low, 0, 0}};
    return c;
}

FobNode node(const std::string& name, int parent, Vector3 translation) {
    FobNode n;
    n.name = name;
    n.parent = parent;
    n.translation = translation;
    return n;
}

// Scene 0: a turning tower of boxes on a plinth, a camera swinging round it.
FobFile firstScene() {
    FobFile f;
    f.materials = {material("stone", {0.75f, 0.7f, 0.6f}, {0.15f, 0.15f, 0.15f}),
                   material("copper", {0.9f, 0.45f, 0.2f}, {0.1f, 0.05f, 0.0f}),
                   material("jade", {0.2f, 0.75f, 0.45f}, {0.0f, 0.1f, 0.05f})};
    f.nodes.push_back(node("rig", -1, {0, 0, 0}));
    f.nodes[0].curves.push_back(sway(kChannelRotateY, 250, -35, 35));
    f.nodes.push_back(node("camera", 0, {0, 5, 11}));
    f.nodes[1].rotation = {-20, 0, 0};
    f.nodes.push_back(node("plinth", -1, {0, 0, 0}));
    f.nodes.push_back(node("tower", -1, {0, 0, 0}));
    f.nodes[3].curves.push_back(spin(kChannelRotateY, 125, 360));
    f.nodes.push_back(node("lamp", -1, {4, 7, 6}));
    f.nodes.push_back(node("fill", -1, {0, 0, 0}));
    f.geometries.push_back(makeBox("plinth", 2, {0, -0.5f, 0}, {2.5f, 0.5f, 2.5f}, 0));
    f.geometries.push_back(makeBox("base", 3, {0, 0.5f, 0}, {1, 1, 1}, 1));
    f.geometries.push_back(makeBox("top", 3, {0, 2.2f, 0}, {0.6f, 0.7f, 0.6f}, 2));
    FobCamera camera;
    camera.name = "showcam";
    camera.node = 1;
    camera.focalLength = 30;
    camera.nearPlane = 0.5f;
    camera.farPlane = 500;
    camera.background = {0.45f, 0.6f, 0.8f};
    f.cameras.push_back(camera);
    FobLight lamp;
    lamp.name = "lamp";
    lamp.node = 4;
    lamp.castsShadows = 1;
    lamp.colour = {1, 0.95f, 0.85f};
    f.lights.push_back(lamp);
    FobLight fill;
    fill.name = "fill";
    fill.node = 5;
    fill.type = 1;
    fill.colour = {0.5f, 0.52f, 0.6f};
    fill.ambientShade = 1;
    f.lights.push_back(fill);
    return f;
}

// Scene 1: a ring of pillars that rise and fall, seen from a camera drifting in.
FobFile secondScene() {
    FobFile f;
    f.materials = {material("marble", {0.85f, 0.85f, 0.9f}, {0.15f, 0.15f, 0.2f}),
                   material("cobalt", {0.2f, 0.35f, 0.9f}, {0.02f, 0.04f, 0.1f})};
    f.nodes.push_back(node("camera", -1, {0, 4, 14}));
    f.nodes[0].rotation = {-12, 0, 0};
    f.nodes[0].curves.push_back(sway(kChannelTranslateZ, 250, 14, 9));
    f.nodes.push_back(node("ring", -1, {0, 0, 0}));
    f.nodes[1].curves.push_back(spin(kChannelRotateY, 250, -360));
    const int pillars = 6;
    for (int i = 0; i < pillars; ++i) {
        const float a = kTwoPi * static_cast<float>(i) / pillars;
        f.nodes.push_back(node("pillar" + std::to_string(i), 1, {3.5f * std::cos(a), 0, 3.5f * std::sin(a)}));
        f.nodes.back().curves.push_back(sway(kChannelTranslateY, 100, 0, 1.5f));
        f.nodes.back().curves.back().keys[0][0] = static_cast<float>(i) * 8;
        f.geometries.push_back(makeBox("pillar" + std::to_string(i), 2 + i, {0, 0.5f, 0}, {0.4f, 1.5f, 0.4f}, 1));
    }
    f.nodes.push_back(node("floor", -1, {0, 0, 0}));
    f.geometries.push_back(makeBox("floor", static_cast<int>(f.nodes.size()) - 1, {0, -1.2f, 0}, {5, 0.2f, 5}, 0));
    f.nodes.push_back(node("lamp", -1, {-3, 8, 4}));
    FobCamera camera;
    camera.name = "ringcam";
    camera.node = 0;
    camera.focalLength = 28;
    camera.nearPlane = 0.5f;
    camera.farPlane = 500;
    camera.background = {0.55f, 0.5f, 0.7f};
    f.cameras.push_back(camera);
    FobLight lamp;
    lamp.name = "lamp";
    lamp.node = static_cast<int>(f.nodes.size()) - 1;
    lamp.castsShadows = 1;
    lamp.colour = {0.9f, 0.9f, 1.0f};
    f.lights.push_back(lamp);
    FobLight fill;
    fill.name = "fill";
    fill.node = lamp.node;
    fill.type = 1;
    fill.colour = {0.45f, 0.45f, 0.5f};
    fill.ambientShade = 1;
    f.lights.push_back(fill);
    return f;
}

bool writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && ok;
}

// Rolling hills rising away from a flat middle, as the red channel.
std::vector<uint32_t> heightPicture(int side) {
    std::vector<uint32_t> pixels(static_cast<size_t>(side * side));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const float u = static_cast<float>(x) / side * kTwoPi;
            const float v = static_cast<float>(y) / side * kTwoPi;
            const float dx = static_cast<float>(x - side / 2) / (side / 2);
            const float dy = static_cast<float>(y - side / 2) / (side / 2);
            const float rim = std::fmin(1.0f, std::sqrt(dx * dx + dy * dy));
            const float wave = 0.5f + 0.25f * std::sin(3 * u) * std::cos(2 * v) + 0.25f * std::sin(5 * v + u);
            const int h = static_cast<int>(255.0f * rim * rim * wave);
            pixels[static_cast<size_t>(y * side + x)] = rgb(h, h, h);
        }
    }
    return pixels;
}

std::vector<uint32_t> groundPicture(int side, bool detail) {
    std::vector<uint32_t> pixels(static_cast<size_t>(side * side));
    uint32_t seed = 12345;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = static_cast<int>((seed >> 16) & 31);
            const float t = static_cast<float>(y) / side;
            pixels[static_cast<size_t>(y * side + x)] =
                detail ? rgb(200 + noise, 200 + noise, 200 + noise)
                       : rgb(70 + static_cast<int>(40 * t) + noise, 110 + noise, 50 + noise / 2);
        }
    }
    return pixels;
}

// A short loop: a bass and a melody in sine tones, 8-bit mono at 11025 Hz.
std::vector<uint8_t> musicLoop() {
    constexpr int kRate = 11025;
    constexpr int kNotes = 16;
    constexpr int kNoteSamples = kRate / 4;
    const float melody[kNotes] = {0, 4, 7, 12, 7, 4, 0, 4, 5, 9, 12, 17, 12, 9, 5, 7};
    std::vector<uint8_t> samples;
    samples.reserve(kNotes * kNoteSamples);
    for (int n = 0; n < kNotes; ++n) {
        const float tone = 440.0f * std::pow(2.0f, (melody[n] - 9) / 12.0f);
        const float bass = 110.0f * std::pow(2.0f, (n < 8 ? 0.0f : 5.0f) / 12.0f);
        for (int i = 0; i < kNoteSamples; ++i) {
            const float t = static_cast<float>(i) / kRate;
            const float envelope = std::exp(-3.0f * t);
            const float s = 0.35f * envelope * std::sin(kTwoPi * tone * t) + 0.2f * std::sin(kTwoPi * bass * t);
            samples.push_back(static_cast<uint8_t>(128 + static_cast<int>(127.0f * s)));
        }
    }
    std::vector<uint8_t> wav;
    auto u32 = [&wav](uint32_t v) {
        for (int k = 0; k < 4; ++k) wav.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    auto u16 = [&wav](uint32_t v) {
        wav.push_back(static_cast<uint8_t>(v));
        wav.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto tag = [&wav](const char* t) {
        for (int k = 0; k < 4; ++k) wav.push_back(static_cast<uint8_t>(t[k]));
    };
    tag("RIFF");
    u32(static_cast<uint32_t>(36 + samples.size()));
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(kRate);
    u32(kRate);
    u16(1);
    u16(8);
    tag("data");
    u32(static_cast<uint32_t>(samples.size()));
    wav.insert(wav.end(), samples.begin(), samples.end());
    return wav;
}

}  // namespace

int runSampleShow(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: halvorine-tool sample-show DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[0];
    std::error_code error;
    for (const char* sub : {"objects", "textures", "music"}) std::filesystem::create_directories(dir / sub, error);
    bool ok = writeFile(dir / "objects/tower.fob", FobWriter::write(firstScene())) &&
              writeFile(dir / "objects/ring.fob", FobWriter::write(secondScene())) &&
              writeFile(dir / "music/loop.wav", musicLoop());
    const std::vector<uint32_t> heights = heightPicture(64);
    const std::vector<uint32_t> base = groundPicture(64, false);
    const std::vector<uint32_t> detail = groundPicture(32, true);
    const std::vector<uint32_t> band(16 * 4, rgb(0, 0, 0));
    std::vector<uint32_t> bar(16 * 4);
    for (int i = 0; i < 64; ++i) bar[static_cast<size_t>(i)] = rgb(230, 160 + (i % 16) * 4, 40);
    const std::string t = (dir / "textures").string();
    ok = ok && writeBmp((t + "/terrain_height.bmp").c_str(), heights.data(), 64, 64, 1) &&
         writeBmp((t + "/terrain_base.bmp").c_str(), base.data(), 64, 64, 1) &&
         writeBmp((t + "/terrain_detail.bmp").c_str(), detail.data(), 32, 32, 1) &&
         writeBmp((t + "/hud_band.bmp").c_str(), band.data(), 16, 4, 1) &&
         writeBmp((t + "/hud_bar.bmp").c_str(), bar.data(), 16, 4, 1);
    if (!ok) {
        std::fprintf(stderr, "halvorine-tool: cannot write the sample show below %s\n", dir.c_str());
        return 1;
    }
    std::printf("sample show written below %s\n", dir.c_str());
    return 0;
}
