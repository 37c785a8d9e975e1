/*
 * Builds the walker scene as one FobFile and writes it out with its floor and spark pictures.
 * object() fills the file in a fixed order: the texture and materials, then addSkeleton pushes the
 * thirteen joint nodes with their walk curves, and addBody pushes the body node and has a
 * BodyBuilder gather every part into one mesh with a per-vertex skin. The floor, three lights and
 * an orbiting camera come last. Node, geometry and texture references are positions in the file's
 * vectors, so each is taken from the vector's size right after the push it names.
 */
#include "tools/show/WalkerScene.h"

#include <cmath>

#include "motion/AnimCurve.h"
#include "tools/show/FanWriter.h"
#include "tools/show/MeshBuilder.h"
#include "tools/show/PicturePainter.h"
#include "tools/show/ShowRig.h"

namespace {

constexpr float kPi = 3.14159265f;
// At 25 frames a second one cycle lasts 1.2 seconds, and quarterCurve puts a key every 7.5 frames.
constexpr float kCycle = 30.0f;  // frames per walking cycle (two steps)

// The skeleton's joints, in node order after the body node.
enum Joint { kHips, kChest, kHead, kArmL, kElbowL, kArmR, kElbowR, kThighL, kKneeL, kAnkleL, kThighR, kKneeR, kAnkleR,
             // The order must match the places table in addSkeleton, because Skeleton::at adds the
             // enum value to the hips' node index.
             kJointCount };

// at() holds only because addSkeleton pushes all joints consecutively, starting at first.
struct Skeleton {
    int first = 0;                       // node index of the hips
    // Each position sums local offsets up the parent chain; for example knee_l is (0.13, 0.25 -
    // 0.05 - 0.5, 0) = (0.13, -0.3, 0).
    Vector3 world[kJointCount];          // bind-pose positions
    int at(Joint j) const { return first + j; }
};

// Builds the skinned body part by part; every vertex of a part follows the
// joints given for the part's upper and lower ends.
class BodyBuilder {
public:
    BodyBuilder(FobFile& file, int node) : file(file), mesh("body", node, 0) {}

    // The cylinder stands vertically on top's x and z, from bottom.y up to top.y. Vertices above
    // its midpoint split between the upper joint and lower. For the forearm, {arm, 0.4} with elbow
    // gives top-half vertices 0.4 arm and 0.6 elbow, while bottom-half vertices follow the elbow
    // alone.
    void limb(Vector3 top, Vector3 bottom, float rTop, float rBottom, std::pair<int, float> upper, int lower,
              int material) {
        const int first = mesh.vertexCount();
        mesh.setMaterial(material);
        MeshBuilder::addCylinder(mesh, {top.x, 0, top.z}, bottom.y, top.y, rBottom, rTop, 10);
        const float middle = (top.y + bottom.y) / 2;
        // Each new vertex gets exactly one weight entry, so weights stays index-aligned with the
        // mesh vertices that the skin's influences describe.
        for (int v = first; v < mesh.vertexCount(); ++v) {
            if (mesh.position(v).y > middle) weights.push_back({{upper.first, upper.second}, {lower, 1 - upper.second}});
            else weights.push_back({{lower, 1.0f}});
        }
    }
    // Appends the part's vertices after those already in the mesh, shifts its triangle indices by
    // that offset, takes UVs through its first UV set, and binds every vertex fully to one joint.
    void rigid(const FobGeometry& part, int joint) {
        const int offset = mesh.vertexCount();
        for (const auto& v : part.vertices) mesh.vertex({v[0], v[1], v[2]});
        for (const FobTriangle& t : part.triangles) {
            const auto& uv = part.uvSets[0];
            mesh.setMaterial(t.material);
            mesh.triangle(t.vertices[0] + offset, t.vertices[1] + offset, t.vertices[2] + offset, t.normal,
                          {uv[size_t(t.uv[0][0])], uv[size_t(t.uv[0][1])], uv[size_t(t.uv[0][2])]});
        }
        for (size_t v = 0; v < part.vertices.size(); ++v) weights.push_back({{joint, 1.0f}});
    }
    // Call this once, after every part is added; the skin points at the geometry just pushed,
    // which is the last one.
    void finish() {
        file.geometries.push_back(mesh.finish(50.0f));
        FobSkin skin;
        skin.name = "body_skin";
        skin.geometry = int(file.geometries.size()) - 1;
        skin.influences = weights;
        file.skins.push_back(skin);
    }

private:
    FobFile& file;
    MeshBuilder mesh;
    std::vector<std::vector<std::pair<int32_t, float>>> weights;
};

// A cycling rotation curve on a joint, values at quarters of the cycle.
FobCurve quarterCurve(int channel, float a, float b, float c, float d, float offset = 0.0f) {
    const float q = kCycle / 4;
    return ShowRig::smooth(channel, {offset, offset + q, offset + 2 * q, offset + 3 * q, offset + kCycle},
                           {a, b, c, d, a}, true);
}

Skeleton addSkeleton(FobFile& f) {
    struct JointPlace {
        const char* name;
        int parent;  // joint index, -1 root
        Vector3 local;
    };
    // Each parent must come before its children in this table, because the world position of a
    // joint reads its parent's entry, which an earlier pass of the loop has already set.
    const JointPlace places[kJointCount] = {
        {"hips", -1, {0, 0.25f, 0}},        {"chest", kHips, {0, 0.55f, 0}},      {"head", kChest, {0, 0.32f, 0}},
        {"arm_l", kChest, {0.3f, 0.22f, 0}}, {"elbow_l", kArmL, {0, -0.3f, 0}},   {"arm_r", kChest, {-0.3f, 0.22f, 0}},
        {"elbow_r", kArmR, {0, -0.3f, 0}},  {"thigh_l", kHips, {0.13f, -0.05f, 0}}, {"knee_l", kThighL, {0, -0.5f, 0}},
        {"ankle_l", kKneeL, {0, -0.45f, 0}}, {"thigh_r", kHips, {-0.13f, -0.05f, 0}},
        {"knee_r", kThighR, {0, -0.5f, 0}}, {"ankle_r", kKneeR, {0, -0.45f, 0}}};
    Skeleton s;
    s.first = int(f.nodes.size());
    for (int j = 0; j < kJointCount; ++j) {
        // Converts the joint's parent index into a node index; only the hips have no parent.
        const int parent = places[j].parent < 0 ? -1 : s.first + places[j].parent;
        f.nodes.push_back(ShowRig::joint(places[j].name, parent, places[j].local));
        s.world[j] = places[j].local + (places[j].parent < 0 ? Vector3{} : s.world[places[j].parent]);
    }
    // The walk: legs swing half a cycle apart, knees bend in the swing,
    // ankles keep the feet near flat, arms swing against the legs.
    const float half = kCycle / 2;
    for (int side = 0; side < 2; ++side) {
        // The right side's curves start 15 frames, half a cycle, later than the left side's.
        const float o = side * half;
        const int thigh = s.at(side ? kThighR : kThighL), knee = s.at(side ? kKneeR : kKneeL);
        const int ankle = s.at(side ? kAnkleR : kAnkleL), arm = s.at(side ? kArmR : kArmL);
        const int elbow = s.at(side ? kElbowR : kElbowL);
        // At the same key the thigh sits at -28 while the arm on that side sits at +24, so each
        // arm swings opposite its leg.
        f.nodes[size_t(thigh)].curves.push_back(quarterCurve(kChannelRotateX, -28, 0, 28, 0, o));
        f.nodes[size_t(knee)].curves.push_back(quarterCurve(kChannelRotateX, 8, 4, 14, 60, o));
        f.nodes[size_t(ankle)].curves.push_back(quarterCurve(kChannelRotateX, 15, -4, -35, -30, o));
        f.nodes[size_t(arm)].curves.push_back(quarterCurve(kChannelRotateX, 24, 0, -24, 0, o));
        // All four values are equal, so this is a constant outward tilt: +8 on the left and -8 on
        // the right.
        f.nodes[size_t(arm)].curves.push_back(quarterCurve(kChannelRotateZ, side ? -8 : 8, side ? -8 : 8,
                                                           side ? -8 : 8, side ? -8 : 8, o));
        f.nodes[size_t(elbow)].curves.push_back(quarterCurve(kChannelRotateX, -25, -35, -20, -30, o));
    }
    // From its bind height of 0.25, the hips dip to 0.19 at frames 0 and 15, one bob per step.
    f.nodes[size_t(s.at(kHips))].curves.push_back(quarterCurve(kChannelTranslateY, 0.19f, 0.25f, 0.19f, 0.25f));
    f.nodes[size_t(s.at(kChest))].curves.push_back(quarterCurve(kChannelRotateY, 7, 0, -7, 0));
    f.nodes[size_t(s.at(kHead))].curves.push_back(quarterCurve(kChannelRotateY, -4, 0, 4, 0));
    return s;
}

// The body node sits at the origin with no parent, so the mesh is moved only by the skin's joints.
void addBody(FobFile& f, const Skeleton& s) {
    f.nodes.push_back(ShowRig::node("body", -1, {0, 0, 0}));
    BodyBuilder body(f, int(f.nodes.size()) - 1);
    const Vector3* w = s.world;
    // The torso runs from 0.8 above the hips (y 1.05) down to 0.12 below them (y 0.13). Its upper
    // half follows the chest, its lower half the hips.
    body.limb(w[kHips] + Vector3{0, 0.8f, 0}, w[kHips] - Vector3{0, 0.12f, 0}, 0.24f, 0.19f, {s.at(kChest), 1.0f},
              s.at(kHips), 0);
    // The head joint sits at y 0.25 + 0.55 + 0.32 = 1.12, so the sphere is centred at 1.32.
    body.rigid(MeshBuilder::sphere("head", 0, w[kHead] + Vector3{0, 0.2f, 0}, 0.17f, 8, 12, 1), s.at(kHead));
    for (int side = 0; side < 2; ++side) {
        const Joint arm = side ? kArmR : kArmL, elbow = side ? kElbowR : kElbowL;
        const Joint thigh = side ? kThighR : kThighL, knee = side ? kKneeR : kKneeL, ankle = side ? kAnkleR : kAnkleL;
        // When the upper joint has weight 1.0 and is also the lower joint, the whole upper arm
        // follows that joint. The forearm hangs 0.32 below the elbow.
        body.limb(w[arm], w[elbow], 0.075f, 0.065f, {s.at(arm), 1.0f}, s.at(arm), 0);
        body.limb(w[elbow], w[elbow] - Vector3{0, 0.32f, 0}, 0.06f, 0.045f, {s.at(arm), 0.4f}, s.at(elbow), 1);
        body.limb(w[thigh], w[knee], 0.11f, 0.085f, {s.at(thigh), 1.0f}, s.at(thigh), 2);
        body.limb(w[knee], w[ankle], 0.08f, 0.06f, {s.at(thigh), 0.4f}, s.at(knee), 2);
        body.rigid(MeshBuilder::box("foot", 0, w[ankle] + Vector3{0, -0.02f, 0.07f}, {0.07f, 0.03f, 0.15f}, 3),
                   s.at(ankle));
        // The spark emitter at the toe, where the foot scrapes the floor.
        f.nodes.push_back(ShowRig::node(side ? "toe_r_particlespark" : "toe_l_particlespark", s.at(ankle),
                                        {0, 0.05f, 0.16f}));
    }
    body.finish();
}

bool writePictures(const std::string& t) {
    PicturePainter tiles(128, 128);
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            // Gives a 2 by 2 checkerboard of 64-pixel squares; pixel (70, 10) gives 1 + 0, which
            // is odd, so it is dark.
            const bool dark = ((x / 64) + (y / 64)) % 2 != 0;
            const float n = PicturePainter::noise(float(x) / 128, float(y) / 128, 8, 3, 31);
            const bool grout = x % 64 < 2 || y % 64 < 2;
            // Noise is added only off the grout, the first two pixels of each 64-pixel square.
            const float v = grout ? 0.12f : (dark ? 0.28f : 0.55f) + 0.12f * n;
            tiles.set(x, y, {v * 0.95f, v * 0.92f, v});
        }
    }
    PicturePainter spark(32, 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const float s = spark.spot(x, y, 0.5f, 0.5f, 0.5f);
            spark.set(x, y, {s * 2.0f, s * 1.5f, s * 0.6f});
        }
    }
    // The && short-circuits, so the spark picture is not written if the tile picture fails.
    return tiles.writeBmp(t + "/floor_tiles.bmp") && spark.writeBmp(t + "/particles/spark6.bmp");
}

}  // namespace

FobFile WalkerScene::object() {
    FobFile f;
    f.textures = {ShowRig::texture("floor_tiles.bmp")};
    f.materials = {ShowRig::material("suit", {0.2f, 0.42f, 0.78f}, {0.2f, 0.3f, 0.45f}, 0.6f, 40),
                   ShowRig::material("skin", {0.92f, 0.74f, 0.6f}, {0.4f, 0.32f, 0.3f}, 0.2f, 15),
                   ShowRig::material("trousers", {0.22f, 0.22f, 0.26f}, {0.2f, 0.2f, 0.24f}, 0.3f, 20),
                   ShowRig::material("boots", {0.55f, 0.3f, 0.15f}, {0.3f, 0.18f, 0.1f}, 0.5f, 30),
                   ShowRig::textured("tiles", 0, {0.35f, 0.35f, 0.4f}, 0.4f, 25)};
    const Skeleton skeleton = addSkeleton(f);
    addBody(f, skeleton);
    f.nodes.push_back(ShowRig::node("floor", -1, {0, 0, 0}));
    // The grid belongs to the floor node just pushed and lies at height kFloor.
    f.geometries.push_back(MeshBuilder::grid("floor", int(f.nodes.size()) - 1, 20.0f, kFloor, 20, 4, 20.0f));

    const Vector3 spotAt{1.8f, 4.2f, 2.6f};
    // The spot points along (0, -0.4, 0) - (1.8, 4.2, 2.6) = (-1.8, -4.6, -2.6), down towards the
    // walker.
    f.nodes.push_back(ShowRig::node("spot", -1, spotAt, ShowRig::lookRotation(Vector3{0, -0.4f, 0} - spotAt)));
    FobLight spot = ShowRig::light("spot", int(f.nodes.size()) - 1, 3, {1.0f, 0.9f, 0.75f}, 1.4f);
    spot.castsShadows = 1;
    spot.coneAngle = 50.0f;
    spot.penumbra = 8.0f;
    f.lights.push_back(spot);
    f.nodes.push_back(ShowRig::node("rim", -1, {-2.5f, 2.0f, -3.0f}));
    f.lights.push_back(ShowRig::light("rim", int(f.nodes.size()) - 1, 2, {0.35f, 0.45f, 0.9f}, 0.9f));
    f.nodes.push_back(ShowRig::node("ambient", -1, {0, 0, 0}));
    f.lights.push_back(ShowRig::light("ambient", int(f.nodes.size()) - 1, 1, {0.16f, 0.16f, 0.22f}, 1.0f));

    // The camera circles slowly round the walker's front.
    f.nodes.push_back(ShowRig::node("camera", -1, {0, 0, 0}));
    const auto path = [](float t) {
        // The angle goes from -55 degrees at frame 0 to +25 degrees at frame 200. At frame 0 the
        // camera sits at about (-3.44, 1.1, 2.41), on a circle of radius 4.2 at height 1.1.
        const float a = (-55.0f + 80.0f * t / 200.0f) * kPi / 180.0f;
        return Vector3{4.2f * std::sin(a), 1.1f, 4.2f * std::cos(a)};
    };
    const auto target = [](float) { return Vector3{0, 0.3f, 0}; };
    // These sampled curves replace the node's curves; the origin given at the push stays the
    // node's base translation.
    f.nodes.back().curves = ShowRig::flight(path, target, 200.0f, 25.0f);
    f.cameras.push_back(ShowRig::camera("orbit", int(f.nodes.size()) - 1, 30.0f, {0.06f, 0.07f, 0.11f}));
    return f;
}

// The pictures are written only if the object file is written first, because && short-circuits.
bool WalkerScene::write(const std::string& dir) {
    return FanWriter::writeFile(dir + "/objects/walker.fob", FobWriter::write(object())) &&
           writePictures(dir + "/textures");
}
