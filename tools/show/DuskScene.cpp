/*
 * Builds the dusk scene as an in-memory FobFile and writes it together with its generated
 * pictures. object() fills the materials first, then pushes nodes and geometries in pairs, then
 * lights and the flying camera. Geometries, lights and cameras refer to their node by its index in
 * f.nodes, read as size minus one right after each push, so the order of pushes is what ties them
 * together. write() saves the object, then the terrain and flare pictures into the textures
 * folder, and stops at the first failure.
 */
#include "tools/show/DuskScene.h"

#include <cmath>

#include "motion/AnimCurve.h"
#include "tools/show/FanWriter.h"
#include "tools/show/MeshBuilder.h"
#include "tools/show/PicturePainter.h"
#include "tools/show/ShowRig.h"

namespace {

constexpr float kPi = 3.14159265f;
// Length of the camera flight in frames. The path and target lambdas run s from 0 to 1 over it.
constexpr float kFlightFrames = 200.0f;
const Vector3 kSun{-75, 13, -80};

// Hermite ease between edges a and b: 0 at or below a, 1 at or above b, and 0.5 halfway. When a is
// greater than b, as in writeFlares, it falls from 1 to 0 instead.
float smoothstep(float a, float b, float x) {
    const float t = std::fmin(1.0f, std::fmax(0.0f, (x - a) / (b - a)));
    return t * t * (3 - 2 * t);
}

// Terrain height 0..1 at picture fractions (u, v): a flat middle, hills rising
// towards the rim.
float terrainHeight(float u, float v) {
    const float dx = u - 0.5f, dy = v - 0.5f;
    // rim is 0 within 0.12 of the centre and 1 from 0.5 outward, so the corners (about 0.71 away)
    // carry full hills while the middle stays flat.
    const float rim = smoothstep(0.12f, 0.5f, std::sqrt(dx * dx + dy * dy));
    return rim * (0.25f + 0.75f * PicturePainter::noise(u, v, 4, 4, 7));
}

Vector3 mix(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }

bool writeTerrain(const std::string& t) {
    constexpr int kSide = 128;
    PicturePainter height(kSide, kSide), base(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // u and v run from 0 to 127/128 and never reach 1.
            const float u = float(x) / kSide, v = float(y) / kSide;
            const float h = terrainHeight(u, v);
            height.set(x, y, {h, h, h});
            const float grain = PicturePainter::noise(u, v, 16, 3, 11);
            const Vector3 meadow = mix({0.30f, 0.38f, 0.18f}, {0.42f, 0.44f, 0.22f}, grain);
            const Vector3 rock = mix({0.42f, 0.38f, 0.34f}, {0.58f, 0.54f, 0.48f}, grain);
            // Rock replaces meadow as height climbs from about 0.35 to 0.7. The grain term shifts
            // that border per pixel so it does not follow a clean contour.
            base.set(x, y, mix(meadow, rock, smoothstep(0.35f, 0.7f, h + 0.2f * (grain - 0.5f))));
        }
    }
    PicturePainter detail(64, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const float n = 0.75f + 0.25f * PicturePainter::noise(float(x) / 64, float(y) / 64, 8, 3, 23);
            detail.set(x, y, {n, n, n});
        }
    }
    return height.writeBmp(t + "/terrain_height.bmp") && base.writeBmp(t + "/terrain_base.bmp") &&
           detail.writeBmp(t + "/terrain_detail.bmp");
}

// The lens-flare pictures: a soft glow, a thin ring and a hard-edged disc.
bool writeFlares(const std::string& t) {
    constexpr int kSide = 64;
    PicturePainter glow(kSide, kSide), ring(kSide, kSide), disc(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const float dx = (float(x) + 0.5f) / kSide - 0.5f, dy = (float(y) + 0.5f) / kSide - 0.5f;
            // r is the distance from the picture centre, scaled so the edge of the inscribed
            // circle is 1.
            const float r = 2.0f * std::sqrt(dx * dx + dy * dy);
            const float g = glow.spot(x, y, 0.5f, 0.5f, 0.5f);
            glow.set(x, y, {g, g * 0.9f, g * 0.75f});
            // The ring peaks at r 0.8 and fades to nothing 0.12 either side, so it covers r 0.68
            // to 0.92.
            const float band = std::fmax(0.0f, 1.0f - std::fabs(r - 0.8f) / 0.12f);
            ring.set(x, y, Vector3{0.5f, 0.6f, 0.9f} * band);
            const float edge = smoothstep(0.95f, 0.85f, r);
            // The disc's brightness factor grows from 0.6 at the centre to about 0.96 at r 0.9,
            // and smoothstep cuts it off between r 0.85 and 0.95.
            disc.set(x, y, Vector3{0.35f, 0.3f, 0.25f} * edge * (0.6f + 0.4f * r));
        }
    }
    return glow.writeBmp(t + "/flare_glow.bmp") && ring.writeBmp(t + "/flare_ring.bmp") &&
           disc.writeBmp(t + "/flare_disc.bmp");
}

void addTree(FobFile& f, const std::string& name, Vector3 at, float size) {
    // The tree's node sits at its ground point, and the trunk and crown are built relative to it.
    f.nodes.push_back(ShowRig::node(name, -1, at));
    const int node = int(f.nodes.size()) - 1;
    MeshBuilder trunk(name + "_trunk", node, 3);
    // The trunk runs from y 0 to 1.6 times size and narrows from 0.18 to 0.12 times size. Material
    // 3 is bark in object()'s list, and the crown's 4 is leaves.
    MeshBuilder::addCylinder(trunk, {0, 0, 0}, 0.0f, 1.6f * size, 0.18f * size, 0.12f * size, 8);
    f.geometries.push_back(trunk.finish(50.0f));
    // The crown's centre at 2.3 times size with radius 1.1 times size reaches down to 1.2 times
    // size, so it overlaps the trunk top at 1.6.
    f.geometries.push_back(MeshBuilder::sphere(name + "_crown", node, {0, 2.3f * size, 0}, 1.1f * size, 8, 12, 4));
}

}  // namespace

FobFile DuskScene::object() {
    FobFile f;
    // Meshes name materials by position in this list, from 0 (sandstone) to 5 (paving), so the
    // order must not change.
    f.materials = {ShowRig::material("sandstone", {0.85f, 0.7f, 0.5f}, {0.3f, 0.25f, 0.22f}, 0.15f, 10),
                   ShowRig::material("slate", {0.45f, 0.45f, 0.5f}, {0.3f, 0.3f, 0.35f}, 0.3f, 20),
                   ShowRig::material("bronze", {0.85f, 0.55f, 0.25f}, {0.3f, 0.2f, 0.15f}, 0.9f, 60),
                   ShowRig::material("bark", {0.35f, 0.25f, 0.18f}, {0.2f, 0.15f, 0.12f}, 0.05f, 5),
                   ShowRig::material("leaves", {0.25f, 0.45f, 0.2f}, {0.15f, 0.22f, 0.15f}, 0.1f, 8),
                   ShowRig::material("paving", {0.5f, 0.45f, 0.4f}, {0.3f, 0.27f, 0.27f}, 0.1f, 8)};
    // The standing stones, each turned to face the middle; lintels on every other pair.
    constexpr int kStones = 10;
    for (int i = 0; i < kStones; ++i) {
        // Ten stones at 36-degree steps on a circle of radius 6.5. The Y turn in degrees equals
        // the angle of the position, so stone 0 sits at (0, 0, 6.5) with no turn.
        const float a = 2 * kPi * float(i) / kStones;
        const Vector3 at{6.5f * std::sin(a), 0, 6.5f * std::cos(a)};
        f.nodes.push_back(ShowRig::node("stone" + std::to_string(i), -1, at, {0, a * 180.0f / kPi, 0}));
        // (i * 7) % 3 gives 0, 1, 2, 0, 1, 2 ... for i = 0, 1, 2, 3 ..., so the heights cycle 1.6,
        // 1.85, 2.1 around the circle.
        const float tall = 1.6f + 0.25f * float((i * 7) % 3);
        f.geometries.push_back(
            MeshBuilder::box("stone" + std::to_string(i), int(f.nodes.size()) - 1, {0, tall - 0.1f, 0},
                             {0.7f, tall, 0.35f}, 0));
    }
    // A paved plaza raised over the flat middle of the terrain takes the shadows.
    f.nodes.push_back(ShowRig::node("plaza", -1, {0, 0, 0}));
    MeshBuilder plaza("plaza", int(f.nodes.size()) - 1, 5);
    // The ring spans y -1.2 to 0 with radius 11.5 at the bottom and 11 at the top. Its top face at
    // y 0 is the ground the stones and altar stand on.
    MeshBuilder::addCylinder(plaza, {0, 0, 0}, -1.2f, 0.0f, 11.5f, 11.0f, 32);
    f.geometries.push_back(plaza.finish(50.0f, false));
    f.nodes.push_back(ShowRig::node("altar", -1, {0, 0, 0}));
    const int altar = int(f.nodes.size()) - 1;
    f.geometries.push_back(MeshBuilder::box("altar", altar, {0, 0.35f, 0}, {1.6f, 0.4f, 1.0f}, 1));
    f.geometries.push_back(MeshBuilder::box("obelisk", altar, {0, 2.5f, 0}, {0.35f, 1.8f, 0.35f}, 1));
    f.nodes.push_back(ShowRig::node("orb", altar, {0, 4.9f, 0}));
    // Keys at frames 0, 50 and 100 lift the orb 0.4 and bring it back, so the end matches the
    // start.
    f.nodes.back().curves.push_back(ShowRig::smooth(kChannelTranslateY, {0, 50, 100}, {4.9f, 5.3f, 4.9f}, true));
    f.geometries.push_back(MeshBuilder::sphere("orb", int(f.nodes.size()) - 1, {0, 0, 0}, 0.55f, 12, 16, 2));
    const Vector3 trees[] = {{-11, 0, -6}, {12, 0, -9}, {-9, 0, 9}, {14, 0, 5}, {-16, 0, -14}, {4, 0, -15}};
    for (size_t i = 0; i < std::size(trees); ++i) {
        // Sizes cycle through 1.0, 1.15 and 1.3 as i steps.
        addTree(f, "tree" + std::to_string(i), trees[i], 1.0f + 0.15f * float(i % 3));
    }

    // The sun, low over the hills behind the circle, shining towards it.
    f.nodes.push_back(ShowRig::node("sun", -1, kSun, ShowRig::lookRotation(-kSun)));
    FobLight sun = ShowRig::light("sun", int(f.nodes.size()) - 1, 0, {1.0f, 0.66f, 0.42f}, 1.25f);
    // The sun is the only light in this scene that casts shadows.
    sun.castsShadows = 1;
    f.lights.push_back(sun);
    f.nodes.push_back(ShowRig::node("sky", -1, {0, 0, 0}));
    f.lights.push_back(ShowRig::light("sky", int(f.nodes.size()) - 1, 1, {0.34f, 0.3f, 0.46f}, 1.0f));

    // The flight: in from the front, round to the sun's side, rising then settling.
    f.nodes.push_back(ShowRig::node("camera", -1, {0, 0, 0}));
    // At frame 0 the camera is at -40 degrees, radius 30 and height 8. At frame 200 it is at 15
    // degrees, radius 15 and height 3.5, so it closes in and sinks as it circles.
    const auto path = [](float t) {
        const float s = t / kFlightFrames;
        const float a = (-40.0f + 55.0f * s) * kPi / 180.0f;
        const float radius = 30.0f - 15.0f * s;
        return Vector3{radius * std::sin(a), 8.0f - 4.5f * s, radius * std::cos(a)};
    };
    // The look-at point drifts from (0, 1.5, 0) to (-4, 3.5, -12), towards the side of the sun at
    // (-75, 13, -80).
    const auto target = [](float t) {
        const float s = t / kFlightFrames;
        return Vector3{-4.0f * s, 1.5f + 2.0f * s, -12.0f * s};
    };
    f.nodes.back().curves = ShowRig::flight(path, target, kFlightFrames, 25.0f);
    f.cameras.push_back(ShowRig::camera("flight", int(f.nodes.size()) - 1, 26.0f, {0.62f, 0.45f, 0.5f}));
    return f;
}

bool DuskScene::write(const std::string& dir) {
    // The && chain stops at the first failed write, so the pictures after it are not written.
    const std::string t = dir + "/textures";
    return FanWriter::writeFile(dir + "/objects/dusk.fob", FobWriter::write(object())) && writeTerrain(t) &&
           writeFlares(t);
}
