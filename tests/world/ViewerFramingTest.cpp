// The object viewer on Mesa: an object made with the FOB writer, without a
// camera or lights, is framed by the free camera and lit; the mouse orbits
// and the wheel zooms; an object with its own camera and light shows as it
// would without the viewer.
#include "world/ViewerFraming.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "motion/Camera.h"
#include "overlay/Overlay.h"
#include "platform/InputDevice.h"
#include "platform/VirtualInput.h"
#include "scene/SceneObject.h"
#include "support/GlTestContext.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "tools/FobWriter.h"
#include "world/World.h"
#include "world/WorldScripts.h"

namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 72;

// A white box of half-size h around centre (file coordinates) on node 0,
// wound outwards; with a camera at the file origin looking along -z and a
// point light beside it when staged.
std::string boxObject(const Vector3& centre, float h, bool staged, bool animated = false) {
    FobFile f;
    FobNode n;
    n.name = "holder";
    if (animated) n.curves.push_back({0, 1, 1, {{0, 0, 0, 0}, {50, 4, 0, 0}}});  // translation x over 2 s
    f.nodes.push_back(n);
    FobMaterial m;
    m.name = "white";
    f.materials.push_back(m);
    FobGeometry g;
    g.name = "box";
    for (int i = 0; i < 8; ++i) {
        g.vertices.push_back({centre.x + ((i & 1) ? h : -h), centre.y + ((i & 2) ? h : -h),
                              centre.z + ((i & 4) ? h : -h), 1, 0, 0, 0});
    }
    auto at = [&](int i) { return Vector3{g.vertices[size_t(i)][0], g.vertices[size_t(i)][1], g.vertices[size_t(i)][2]}; };
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : faces) {
        for (const std::array<int, 3> t : {std::array<int, 3>{q[0], q[1], q[2]}, std::array<int, 3>{q[0], q[2], q[3]}}) {
            FobTriangle tri;
            tri.vertices = t;
            tri.normal = (at(t[0]) - at(t[2])).cross(at(t[1]) - at(t[2]));
            g.triangles.push_back(tri);
        }
    }
    const int edges[18][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4},
                              {1, 5}, {2, 6}, {3, 7}, {0, 3}, {4, 7}, {0, 5}, {2, 7}, {0, 6}, {1, 7}};
    for (const auto& e : edges) g.edges.push_back({0, e[0], e[1]});
    f.geometries.push_back(g);
    if (staged) {
        FobCamera c;
        c.name = "cam";
        f.cameras.push_back(c);
        FobLight l;
        l.name = "lamp";
        f.lights.push_back(l);
    }
    const std::vector<uint8_t> bytes = FobWriter::write(f);
    return std::string(bytes.begin(), bytes.end());
}

// What a frame shows of the object: the share of the scene rectangle's
// pixels that are not background, their extent as shares of the
// rectangle's width and height, their mean brightness, and whether any lies
// outside the rectangle.
struct Coverage {
    float share = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float brightness = 0.0f;
    bool outside = false;
};

class ViewerFramingTest : public ::testing::Test {
protected:
    ~ViewerFramingTest() override { VirtualInput::instance().releaseAllKeys(); }

    void SetUp() override {
        ASSERT_TRUE(ctx.isValid()) << "no OpenGL context on Mesa";
        // Behind and off to the side of the free camera's start at the origin.
        dir.write("objects/box.fob", boxObject({30, -10, 60}, 2.0f, false));
        dir.write("objects/staged.fob", boxObject({0, 0, -10}, 2.0f, true));
        dir.write("objects/moving.fob", boxObject({30, -10, 60}, 2.0f, false, true));
        options.frame.fog = false;
    }

    std::unique_ptr<World> makeWorld(const char* object, bool viewer, InputDevice* input = nullptr) {
        auto world = std::make_unique<World>(nullptr, input, kWidth, kHeight, 8, options);
        dir.write("scene.ini", "SetObjectPath(\"" + dir.path() + "/objects/\")\nAddObject(0, \"" +
                                   std::string(object) + "\", 0.0)\n");
        WorldScripts::runSceneScript(*world, dir.file("scene.ini").c_str());
        if (viewer) world->enableObjectViewer();
        world->start();
        return world;
    }

    Coverage coverage(const World& world) const {
        const float* rect = world.overlay().sceneRectangle();
        const int top = static_cast<int>(std::lround(rect[1] * kHeight));
        const int bottom = static_cast<int>(std::lround(rect[3] * kHeight));
        const std::vector<uint8_t> rgba = ctx.readRgba();
        int count = 0;
        int minX = kWidth, maxX = -1, minY = kHeight, maxY = -1;
        double sum = 0.0;
        Coverage c;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* p = &rgba[size_t(4 * ((kHeight - 1 - y) * kWidth + x))];  // y from the top
                const int level = std::max({p[0], p[1], p[2]});
                if (level <= 8) continue;
                if (y < top || y >= bottom) c.outside = true;
                ++count;
                sum += level;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
        if (count == 0) return c;
        c.share = float(count) / float(kWidth * (bottom - top));
        c.width = float(maxX - minX + 1) / float(kWidth);
        c.height = float(maxY - minY + 1) / float(bottom - top);
        c.brightness = float(sum / count);
        return c;
    }

    GlTestContext ctx{kWidth, kHeight};
    LogCapture log;
    TempDir dir;
    WorldOptions options;
};

}  // namespace

TEST_F(ViewerFramingTest, FramesAndLightsAnObjectWithoutCameraOrLights) {
    for (const bool letterbox : {false, true}) {
        SCOPED_TRACE(letterbox ? "letterbox" : "full screen");
        options.letterbox = letterbox;

        // Without the viewer the free camera at the origin sees nothing of it.
        auto plain = makeWorld("box.fob", false);
        plain->frame(0.0f);
        EXPECT_EQ(coverage(*plain).share, 0.0f);
        plain.reset();

        auto world = makeWorld("box.fob", true);
        world->frame(0.0f);
        world->frame(40.0f);
        ASSERT_NE(world->objectViewer(), nullptr);
        EXPECT_TRUE(world->objectViewer()->isFraming());
        EXPECT_TRUE(world->objectViewer()->isLighting());
        EXPECT_EQ(world->activeCamera(), &world->spectatorCamera());
        // World space is file space with x and y negated.
        const Vector3 centre = world->objectViewer()->centre();
        EXPECT_NEAR(centre.x, -30.0f, 1e-3f);
        EXPECT_NEAR(centre.y, 10.0f, 1e-3f);
        EXPECT_NEAR(centre.z, 60.0f, 1e-3f);
        EXPECT_NEAR(world->spectatorCamera().position().distance(centre), world->objectViewer()->distance(), 1e-2f);

        const Coverage c = coverage(*world);
        EXPECT_FALSE(c.outside);  // within the letterbox band
        EXPECT_GT(c.share, 0.15f);
        EXPECT_LT(c.share, 0.9f);
        // The box fills the limiting side up to the margin, and no side wholly.
        EXPECT_GT(std::max(c.width, c.height), 0.6f);
        EXPECT_LT(c.width, 0.97f);
        EXPECT_LT(c.height, 0.97f);
        EXPECT_GT(c.brightness, 80.0f);  // lit, not black
        EXPECT_GT(world->statistics().lights, 0);
    }
}

TEST_F(ViewerFramingTest, MouseOrbitsWhileAButtonIsHeldAndTheWheelZooms) {
    InputDevice input(kWidth, kHeight, InputDevice::Polling::kManual);
    VirtualInput& virtualInput = VirtualInput::instance();
    virtualInput.setCursorPosition(kWidth / 2, kHeight / 2);
    virtualInput.takeWheelNotches();
    auto world = makeWorld("box.fob", true, &input);
    world->frame(0.0f);
    input.mouseMotion();
    const ViewerFraming& viewer = *world->objectViewer();
    const Vector3 centre = viewer.centre();
    const float framed = viewer.distance();
    const Vector3 start = world->spectatorCamera().position();

    // Motion without a button leaves the camera where it is.
    virtualInput.moveCursor(20, 0);
    input.pollMouse();
    world->frame(40.0f);
    EXPECT_LT(world->spectatorCamera().position().distance(start), 1e-3f);

    // Held: the camera goes round the centre at the same distance.
    virtualInput.setKey(kVkLeftButton, true);
    input.pollKeyboard();
    virtualInput.moveCursor(30, -10);
    input.pollMouse();
    world->frame(40.0f);
    const Vector3 turned = world->spectatorCamera().position();
    EXPECT_GT(turned.distance(start), 0.1f * framed);
    EXPECT_NEAR(turned.distance(centre), framed, 1e-2f * framed);
    virtualInput.setKey(kVkLeftButton, false);
    input.pollKeyboard();

    // Two notches towards the object.
    virtualInput.turnWheel(2);
    world->frame(40.0f);
    EXPECT_NEAR(viewer.distance(), framed * ViewerFraming::kZoomStep * ViewerFraming::kZoomStep, 1e-3f * framed);
    EXPECT_NEAR(world->spectatorCamera().position().distance(centre), viewer.distance(), 1e-2f * framed);
}

TEST_F(ViewerFramingTest, ObjectWithCameraAndLightShowsAsWithoutTheViewer) {
    auto plain = makeWorld("staged.fob", false);
    plain->frame(0.0f);
    plain->frame(40.0f);
    const std::vector<uint8_t> expected = ctx.readRgba();
    EXPECT_GT(coverage(*plain).share, 0.0f);
    plain.reset();

    auto world = makeWorld("staged.fob", true);
    world->frame(0.0f);
    world->frame(40.0f);
    EXPECT_FALSE(world->objectViewer()->isFraming());
    EXPECT_FALSE(world->objectViewer()->isLighting());
    EXPECT_EQ(world->activeCamera(), world->object(0)->cameraAt(0));
    EXPECT_EQ(ctx.readRgba(), expected);
}

TEST_F(ViewerFramingTest, AnimationLoopsOverItsKeys) {
    auto world = makeWorld("moving.fob", true);
    world->frame(0.0f);
    const ViewerFraming& viewer = *world->objectViewer();
    // Keys 0 to 50 frames at 25 frames per second.
    EXPECT_FLOAT_EQ(viewer.loopLengthMs(), 2000.0f);
    EXPECT_FLOAT_EQ(viewer.loopTime(500.0f), 500.0f);
    EXPECT_FLOAT_EQ(viewer.loopTime(2500.0f), 500.0f);
    // An object without animation plays on unlooped.
    auto still = makeWorld("box.fob", true);
    still->frame(0.0f);
    EXPECT_FLOAT_EQ(still->objectViewer()->loopTime(2500.0f), 2500.0f);
}
