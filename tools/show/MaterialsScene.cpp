/*
 * Builds the gallery scene of the sample show: a floor with objects that each display one material
 * feature (bump and gloss maps, a cube-map reflection, an animated FAN screen, translucent panes,
 * a level-of-detail group and instanced pillars), lit by a shadowing key light and filmed by a
 * flying camera. object() fills the texture and material tables first, indexed by the Texture and
 * Material enums, so their order must follow those enums. Geometries name their node by the index
 * addNode returns. write() saves the object, then the brick, sky, screen and marble pictures the
 * texture table names, and stops at the first failure.
 */
#include "tools/show/MaterialsScene.h"

#include <cmath>
#include <cstdio>

#include "motion/AnimCurve.h"
#include "tools/show/FanWriter.h"
#include "tools/show/MeshBuilder.h"
#include "tools/show/PicturePainter.h"
#include "tools/show/ShowRig.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kFanFrames = 16;
// The six face file names are shared by writeSky, which draws face i with directions[i], and by
// the cube-map texture's name list, so the two orders must match.
const char* const kCubeFaces[6] = {"sky_px.bmp", "sky_nx.bmp", "sky_py.bmp", "sky_ny.bmp", "sky_pz.bmp", "sky_nz.bmp"};

// Enumerators are positions in f.textures, and kTextureCount sizes that table.
enum Texture { kBrickHeights, kBrickGloss, kSky, kScreen, kMarble, kTextureCount };
// Positions in f.materials, which must list the materials in exactly this order.
enum Material { kBump, kChrome, kScreenMaterial, kGlassBlue, kGlassAmber, kFloor, kStone, kGold, kFrame };

Vector3 mix(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }

// Bricks: 4 x 8 in the picture, rows offset by half a brick; the mortar at
// distance 0 from a brick's edge.
float brickEdge(int x, int y, int side) {
    // With side 128 a row is 16 pixels tall and a brick 32 wide, and odd rows shift by 16. Pixel
    // (0, 20) is in row 1 and lands at bx 16, by 4, giving an edge distance of min(16, 15, 4, 11)
    // = 4.
    const int rowHeight = side / 8, brickWidth = side / 4;
    const int row = y / rowHeight;
    const int bx = (x + (row % 2) * brickWidth / 2) % brickWidth;
    const int by = y % rowHeight;
    return float(std::min(std::min(bx, brickWidth - 1 - bx), std::min(by, rowHeight - 1 - by)));
}

bool writeBricks(const std::string& t) {
    constexpr int kSide = 128;
    PicturePainter height(kSide, kSide), gloss(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const float edge = brickEdge(x, y, kSide);
            const float n = PicturePainter::noise(float(x) / kSide, float(y) / kSide, 16, 3, 41);
            // Height climbs from 0 on the mortar and reaches full height 3 pixels into a brick, so
            // the mortar lines become grooves.
            const float brick = std::fmin(1.0f, edge / 2.5f);
            const float h = brick * (0.75f + 0.25f * n);
            height.set(x, y, {h, h, h});
            // Gloss shares the brick factor, so the grooves stay dull.
            const float g = brick * (0.35f + 0.65f * PicturePainter::noise(float(x) / kSide, float(y) / kSide, 4, 2, 5));
            gloss.set(x, y, {g, g, g});
        }
    }
    return height.writeBmp(t + "/bricks_height.bmp") &&
           gloss.writeBmp(t + "/bricks_gloss.bmp");
}

// The cube map: an evening sky over a dark ground, with a bright sun, seen
// along each face's direction.
Vector3 skyColour(Vector3 d) {
    d.normalise();
    const Vector3 horizon{0.95f, 0.6f, 0.4f}, zenith{0.2f, 0.3f, 0.6f}, ground{0.18f, 0.16f, 0.15f};
    // Above the horizon the colour moves from horizon to zenith by the square root of the height,
    // so it changes fastest near the horizon. Below, it moves from a brown rim to the dark ground.
    Vector3 c = d.y >= 0 ? mix(horizon, zenith, std::sqrt(d.y)) : mix(Vector3{0.4f, 0.3f, 0.25f}, ground, std::sqrt(-d.y));
    Vector3 sun{-0.6f, 0.25f, -0.75f};
    sun.normalise();
    // The 60th power keeps the sun tight: its brightness halves about 9 degrees from its centre.
    const float s = std::pow(std::fmax(0.0f, d.dot(sun)), 60.0f);
    // Stripes on the ground, so the reflection shows it turning.
    if (d.y < 0 && std::fmod(std::fabs(d.x / d.y) + 10.0f, 1.0f) < 0.1f) c = c * 1.6f;
    return c + Vector3{1, 0.9f, 0.7f} * s;
}

bool writeSky(const std::string& t) {
    constexpr int kSide = 64;
    for (int face = 0; face < 6; ++face) {
        PicturePainter p(kSide, kSide);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                // a and b run over pixel centres inside (-1, 1), so pixel 0 of 64 gives -63/64.
                const float a = 2.0f * (float(x) + 0.5f) / kSide - 1.0f, b = 2.0f * (float(y) + 0.5f) / kSide - 1.0f;
                // Per-pixel view directions for +x, -x, +y, -y, +z and -z, in kCubeFaces order.
                // Picture y grows downward, hence -b on the side faces.
                const Vector3 directions[6] = {{1, -b, -a}, {-1, -b, a}, {a, 1, b}, {a, -1, -b}, {a, -b, 1}, {-a, -b, -1}};
                p.set(x, y, skyColour(directions[face]));
            }
        }
        if (!p.writeBmp(t + "/" + kCubeFaces[face])) return false;
    }
    return true;
}

// The screen: a plasma of moving colour bands, one BMP per frame.
bool writeScreen(const std::string& t) {
    constexpr int kSide = 64;
    std::vector<std::vector<uint8_t>> frames;
    // Each frame is written to a scratch BMP and read back as bytes, so the FAN holds complete BMP
    // files. The scratch file is removed after each frame.
    const std::string scratch = t + "/screen_frame.tmp.bmp";
    for (int f = 0; f < kFanFrames; ++f) {
        PicturePainter p(kSide, kSide);
        // phase goes once round the circle over the 16 frames, and every term repeats after 2π, so
        // the animation loops without a jump.
        const float phase = 2 * kPi * float(f) / kFanFrames;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const float u = float(x) / kSide * 2 * kPi, v = float(y) / kSide * 2 * kPi;
                const float w = std::sin(u + phase) + std::sin(v * 2 - phase) + std::sin(u + v + 2 * phase);
                // The three channels follow the same wave a third of a turn apart (2.1 and 4.2
                // radians), giving a cycling rainbow.
                p.set(x, y, {0.5f + 0.5f * std::sin(w), 0.5f + 0.5f * std::sin(w + 2.1f), 0.5f + 0.5f * std::sin(w + 4.2f)});
            }
        }
        if (!p.writeBmp(scratch)) return false;
        frames.push_back(FanWriter::readFile(scratch));
        std::remove(scratch.c_str());
    }
    // 10 frames per second, picture type 1 (BMP).
    return FanWriter::write(t + "/screen.fan", frames, 10, 1);
}

bool writeMarble(const std::string& t) {
    constexpr int kSide = 128;
    PicturePainter p(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const float n = PicturePainter::noise(float(x) / kSide, float(y) / kSide, 4, 5, 77);
            const float vein = 0.5f + 0.5f * std::sin((float(x + y) / kSide * 4 + 6 * n) * kPi);
            // Four 64-pixel squares alternate light and dark marble in a checkerboard.
            const bool dark = ((x / 64) + (y / 64)) % 2 != 0;
            const Vector3 base = dark ? Vector3{0.22f, 0.24f, 0.28f} : Vector3{0.82f, 0.8f, 0.76f};
            p.set(x, y, base * (0.8f + 0.2f * vein));
        }
    }
    return p.writeBmp(t + "/marble.bmp");
}

int addNode(FobFile& f, const std::string& name, int parent, Vector3 at) {
    f.nodes.push_back(ShowRig::node(name, parent, at));
    return int(f.nodes.size()) - 1;
}

}  // namespace

FobFile MaterialsScene::object() {
    FobFile f;
    f.textures.resize(kTextureCount);
    f.textures[kBrickHeights] = ShowRig::texture("bricks_height.bmp", 3);
    f.textures[kBrickHeights].parameter = 3.0f;
    f.textures[kBrickGloss] = ShowRig::texture("bricks_gloss.bmp");
    // The sky entry is set by hand with type 2 and all six face names in kCubeFaces order, instead
    // of a single name through ShowRig::texture.
    f.textures[kSky].type = 2;
    f.textures[kSky].names.assign(std::begin(kCubeFaces), std::end(kCubeFaces));
    f.textures[kScreen] = ShowRig::texture("screen.fan");
    f.textures[kMarble] = ShowRig::texture("marble.bmp");

    // A mesh takes at most two texture units: the bricks' relief and gloss
    // come from the two maps, their colour from the material.
    FobMaterial bump = ShowRig::material("bricks", {0.78f, 0.42f, 0.3f}, {0.3f, 0.2f, 0.18f}, 1.0f, 40);
    bump.bumpTexture = kBrickHeights;
    bump.specularTexture = kBrickGloss;
    FobMaterial glassBlue = ShowRig::material("glass_blue", {0.45f, 0.7f, 1.0f}, {0.2f, 0.3f, 0.4f}, 1.0f, 90);
    glassBlue.transparency = 0.55f;
    FobMaterial glassAmber = ShowRig::material("glass_amber", {1.0f, 0.7f, 0.3f}, {0.4f, 0.3f, 0.15f}, 1.0f, 90);
    glassAmber.transparency = 0.5f;
    // The order must match the Material enum, from kBump at 0 to kFrame at 8.
    f.materials = {bump,
                   ShowRig::textured("chrome", kSky, {0.5f, 0.5f, 0.5f}, 1.0f, 100),
                   ShowRig::textured("screen", kScreen, {1.0f, 1.0f, 1.0f}, 0.0f, 1),
                   glassBlue,
                   glassAmber,
                   ShowRig::textured("marble", kMarble, {0.3f, 0.3f, 0.32f}, 0.6f, 50),
                   ShowRig::material("stone", {0.78f, 0.76f, 0.7f}, {0.3f, 0.3f, 0.3f}, 0.2f, 15),
                   ShowRig::material("gold", {0.95f, 0.72f, 0.25f}, {0.35f, 0.28f, 0.1f}, 0.9f, 70),
                   ShowRig::material("frame", {0.12f, 0.12f, 0.14f}, {0.08f, 0.08f, 0.1f}, 0.6f, 40)};

    // kFloor is the marble material, the sixth entry.
    f.geometries.push_back(MeshBuilder::grid("floor", addNode(f, "floor", -1, {0, 0, 0}), 21.0f, 0.0f, 21, kFloor, 12.0f));
    // The bump-mapped block turns slowly.
    const int block = addNode(f, "block", -1, {-2.6f, 1.0f, 0.2f});
    f.nodes[size_t(block)].curves.push_back(ShowRig::spin(kChannelRotateY, 250, 90));
    f.geometries.push_back(MeshBuilder::box("block", block, {0, 0, 0}, {0.8f, 0.8f, 0.8f}, kBump));
    f.geometries.push_back(MeshBuilder::sphere("chrome", addNode(f, "chrome", -1, {0, 1.0f, 0.6f}), {0, 0, 0}, 0.9f,
                                               20, 28, kChrome));
    // The screen: a dark frame with the playing picture on its front.
    const int screen = addNode(f, "screen", -1, {0, 2.1f, -3.2f});
    f.geometries.push_back(MeshBuilder::box("frame", screen, {0, 0, -0.08f}, {1.75f, 1.05f, 0.06f}, kFrame));
    // The picture is its own mesh on the frame's node, spanning x -1.6 to 1.6 and y -0.9 to 0.9 at
    // z 0, in front of the frame box centred at z -0.08.
    MeshBuilder picture("picture", screen, kScreenMaterial);
    const int a = picture.vertex({-1.6f, -0.9f, 0}), b = picture.vertex({1.6f, -0.9f, 0});
    const int c = picture.vertex({1.6f, 0.9f, 0}), d = picture.vertex({-1.6f, 0.9f, 0});
    // Corners a, b, c, d go counter-clockwise seen from +z, matching the normal (0, 0, 1).
    picture.quad(a, b, c, d, {0, 0, 1}, 0, 1, 1, 0);
    f.geometries.push_back(picture.finish(10.0f, false));
    // Translucent panes, each swaying.
    for (int i = 0; i < 2; ++i) {
        // The blue pane stands at (2.0, 1.1, 1.3) and the amber one at (3.1, 1.1, 0.1).
        const int pane = addNode(f, i ? "pane_amber" : "pane_blue", -1, {2.0f + 1.1f * float(i), 1.1f, 1.3f - 1.2f * float(i)});
        f.nodes[size_t(pane)].curves.push_back(
            ShowRig::smooth(kChannelRotateY, {0, 60, 120}, {-25.0f + 20.0f * float(i), 25.0f, -25.0f + 20.0f * float(i)}, true));
        f.geometries.push_back(MeshBuilder::box(i ? "pane_amber" : "pane_blue", pane, {0, 0, 0}, {0.6f, 0.9f, 0.04f},
                                                i ? kGlassAmber : kGlassBlue));
    }
    // A ball in two levels of detail: the fine one near, the coarse one from 7 units.
    const int lod = addNode(f, "lod", -1, {2.9f, 0.8f, -1.6f});
    const int fine = addNode(f, "lod_fine", lod, {0, 0, 0}), coarse = addNode(f, "lod_coarse", lod, {0, 0, 0});
    f.geometries.push_back(MeshBuilder::sphere("lod_fine", fine, {0, 0, 0}, 0.75f, 16, 24, kGold));
    f.geometries.push_back(MeshBuilder::sphere("lod_coarse", coarse, {0, 0, 0}, 0.75f, 4, 6, kGold));
    FobLodGroup group;
    group.node = lod;
    // The fine ball (16 by 24 divisions) shows from distance 0 and the coarse one (4 by 6) from
    // 7.5 units.
    group.entries = {{fine, 0.0f}, {coarse, 7.5f}};
    f.lodGroups.push_back(group);
    // Pillars: one mesh, drawn again on five more nodes as instances.
    const int pillarGeometry = int(f.geometries.size());
    for (int i = 0; i < 6; ++i) {
        // Pillars 0 to 2 stand at x -5.2 and pillars 3 to 5 at x 5.2, each side at z -3.5, -1 and
        // 1.5.
        const float x = i < 3 ? -5.2f : 5.2f, z = -3.5f + 2.5f * float(i % 3);
        const int node = addNode(f, "pillar" + std::to_string(i), -1, {x, 0, z});
        if (i == 0) {
            MeshBuilder pillar("pillar", node, kStone);
            MeshBuilder::addCylinder(pillar, {0, 0, 0}, 0.0f, 3.6f, 0.32f, 0.26f, 12);
            f.geometries.push_back(pillar.finish(50.0f));
        } else {
            f.instances.push_back({pillarGeometry, node});
        }
    }

    const int key = addNode(f, "key", -1, {3.0f, 5.5f, 4.5f});
    FobLight keyLight = ShowRig::light("key", key, 2, {1.0f, 0.92f, 0.8f}, 1.2f);
    // The key light is the only light in this scene that casts shadows.
    keyLight.castsShadows = 1;
    f.lights.push_back(keyLight);
    f.lights.push_back(ShowRig::light("fill", addNode(f, "fill", -1, {-4.5f, 3.0f, 3.0f}), 2, {0.45f, 0.55f, 0.8f}, 0.7f));
    f.lights.push_back(ShowRig::light("ambient", addNode(f, "ambient", -1, {0, 0, 0}), 1, {0.2f, 0.2f, 0.24f}, 1.0f));

    const int camera = addNode(f, "camera", -1, {0, 0, 0});
    // Over 200 frames the camera moves from (-2, 2.8, 10) to (1.5, 1.9, 6), while its target
    // slides from (0, 1.1, -0.6) to (0.4, 1.1, -0.6).
    const auto path = [](float t) {
        const float s = t / 200.0f;
        return Vector3{-2.0f + 3.5f * s, 2.8f - 0.9f * s, 10.0f - 4.0f * s};
    };
    const auto target = [](float t) { return Vector3{0.4f * t / 200.0f, 1.1f, -0.6f}; };
    f.nodes[size_t(camera)].curves = ShowRig::flight(path, target, 200.0f, 25.0f);
    f.cameras.push_back(ShowRig::camera("dolly", camera, 30.0f, {0.1f, 0.1f, 0.13f}));
    return f;
}

bool MaterialsScene::write(const std::string& dir) {
    // Pictures are written to dir/textures under the names the texture table uses, and the &&
    // chain stops at the first failure.
    const std::string t = dir + "/textures";
    return FanWriter::writeFile(dir + "/objects/gallery.fob", FobWriter::write(object())) && writeBricks(t) &&
           writeSky(t) && writeScreen(t) && writeMarble(t);
}
