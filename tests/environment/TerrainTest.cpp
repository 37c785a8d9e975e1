// Terrain drawn on Mesa and read back: no background pixel opens inside the
// terrain's silhouette (no cracks between cells of different sizes), detail
// follows distance and bias, the silhouette stays within the screen error,
// the first frame after a camera change shows the terrain, and the frame
// never passes its capacities.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "environment/Terrain.h"
#include "motion/Camera.h"
#include "motion/Light.h"
#include "render/RenderContext.h"
#include "support/GlTestContext.h"
#include "support/LogCapture.h"
#include "support/PictureFixtures.h"
#include "support/TempDir.h"

namespace {

constexpr uint32_t kSky = 0xFF0000FFu;  // blue: the lit terrain is grey, never this
constexpr int kWidth = 160;
constexpr int kHeight = 120;
// 200 x 200 units, level 0 at y = 0 and level 255 at y = -51 (up is -y).
const TerrainExtent kExtent{-100.0f, 100.0f, -51.0f, 0.0f, -100.0f, 100.0f};

struct CameraPose {
    float x, y, z;  // world position
    float pitch;    // degrees, positive looks down
    float yaw;      // degrees, positive turns towards -x
};

std::unique_ptr<Camera> makeCamera(const CameraPose& pose, float farPlane = 2000.0f) {
    auto camera = std::make_unique<Camera>("cam", -1, 0.5f, farPlane);
    camera->setOpenAngle(60.0f);
    camera->move(pose.x, pose.y, pose.z);
    camera->rotate(pose.pitch, pose.yaw, 0.0f);
    camera->update({}, {}, 0.0f);
    return camera;
}

class TerrainMesaTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ctx.isValid()) << "no OpenGL context on Mesa"; }

    // A terrain of the fractal heights (side x side) through the file path,
    // with a white base texture and a black detail texture (which the detail
    // unit's blend passes through unchanged).
    std::unique_ptr<Terrain> makeTerrain(RenderContext& rc, int side, int vertexCapacity = 10000) {
        dir.write("heights.bmp", asString(encodeBmp(makeFractalHeights(side, 7))));
        dir.write("white.bmp", asString(encodeBmp({8, 8, std::vector<uint32_t>(64, rgba(255, 255, 255, 0))})));
        dir.write("black.bmp", asString(encodeBmp({8, 8, std::vector<uint32_t>(64, rgba(0, 0, 0, 0))})));
        auto terrain = std::make_unique<Terrain>(&rc, 1, 2, vertexCapacity);
        const std::string heights = dir.file("heights.bmp");
        const std::string base = dir.file("white.bmp");
        const std::string detail = dir.file("black.bmp");
        EXPECT_TRUE(terrain->add(heights.c_str(), base.c_str(), detail.c_str(), kExtent, 8.0f));
        return terrain;
    }

    // One frame as the scene pass makes it: view, clears, then the terrain lit by a light at the camera.
    int drawFrame(RenderContext& rc, Terrain& terrain, const Camera& camera, float bias) {
        rc.setViewport(fullScreen);
        rc.beginView(&camera);
        rc.clearColour(kSky);
        rc.clearDepth();
        const Light* lights[] = {&lamp};
        TerrainDrawOptions options;
        options.terrainBias = bias;
        const int triangles = terrain.draw(camera, lights, 0.0f, options);
        rc.finish();
        return triangles;
    }

    // Per screen column (left to right), the row of the topmost terrain pixel
    // counted from the top; kHeight when the column shows none.
    std::vector<int> silhouette() const {
        const std::vector<uint8_t> rgbaBytes = ctx.readRgba();
        std::vector<int> top(kWidth, kHeight);
        for (int x = 0; x < kWidth; ++x) {
            for (int row = 0; row < kHeight; ++row) {
                if (!isSky(rgbaBytes, x, kHeight - 1 - row)) {
                    top[static_cast<size_t>(x)] = row;
                    break;
                }
            }
        }
        return top;
    }

    // Background pixels below the silhouette: cracks.
    int countCracks() const {
        const std::vector<uint8_t> rgbaBytes = ctx.readRgba();
        const std::vector<int> top = silhouette();
        int cracks = 0;
        for (int x = 0; x < kWidth; ++x) {
            for (int row = top[static_cast<size_t>(x)]; row < kHeight; ++row) {
                if (isSky(rgbaBytes, x, kHeight - 1 - row)) ++cracks;
            }
        }
        return cracks;
    }

    static bool isSky(const std::vector<uint8_t>& p, int x, int y) {
        const size_t i = (static_cast<size_t>(y) * kWidth + x) * 4;
        return p[i] < 8 && p[i + 1] < 8 && p[i + 2] > 240;
    }

    LogCapture log;
    GlTestContext ctx{kWidth, kHeight};
    TempDir dir;
    const float fullScreen[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    Light lamp{"lamp", -1, false, Light::kPoint, {1, 1, 1, 1}, 1.0f, Light::kNoDecay, 0, 0, -1, false};
};

TEST_F(TerrainMesaTest, NoBackgroundShowsInsideTheSilhouette) {
    RenderContext rc(kWidth, kHeight, 8);
    auto terrain = makeTerrain(rc, 64);
    auto small = makeTerrain(rc, 64, 40);  // 200 vertices: the walk stops splitting early
    struct Case {
        CameraPose pose;
        float bias;
        bool smallCapacity;
    };
    const Case cases[] = {
        {{0, -60, -110, 15, 0}, 20.0f, false},  // from outside the front edge
        {{0, -60, 0, 25, 30}, 10.0f, false},    // above the middle, turned
        {{40, -55, -40, 35, -60}, 40.0f, false},
        {{-80, -70, 80, 40, 135}, 5.0f, false},
        {{0, -60, -110, 15, 0}, 1e6f, true},
        {{0, -60, 0, 25, 30}, 1e6f, true},
    };
    for (const Case& c : cases) {
        const auto camera = makeCamera(c.pose);
        Terrain& t = c.smallCapacity ? *small : *terrain;
        const int triangles = drawFrame(rc, t, *camera, c.bias);
        const std::string where = "camera at " + std::to_string(c.pose.x) + ", " + std::to_string(c.pose.z) +
                                  (c.smallCapacity ? " (small capacity)" : "");
        ASSERT_GT(triangles, 0) << where;
        // Fans of several sizes meet, so the shared edges carry extra vertices.
        const TerrainMesh& mesh = *t.mesh(0);
        int smallest = INT_MAX, largest = 0;
        for (int i = 0; i < mesh.fanCount(); ++i) {
            const int size = mesh.fan(i).column1 - mesh.fan(i).column0;
            smallest = std::min(smallest, size);
            largest = std::max(largest, size);
        }
        EXPECT_LT(smallest, largest) << where;
        EXPECT_EQ(countCracks(), 0) << where;
        // Something of the terrain is on screen in most columns.
        const std::vector<int> top = silhouette();
        EXPECT_GT(std::count_if(top.begin(), top.end(), [](int row) { return row < kHeight; }), kWidth / 2)
            << where;
        if (c.smallCapacity) {
            EXPECT_LE(mesh.vertexCount(), 200) << where;
            EXPECT_GT(t.cappedFans(), 0) << where;
        }
    }
}

TEST_F(TerrainMesaTest, DetailFollowsDistanceAndBiasAndTheSilhouetteStaysWithinTheError) {
    RenderContext rc(kWidth, kHeight, 8);
    auto terrain = makeTerrain(rc, 64);
    // Rising along the line of sight at 45 degrees, the whole terrain in view: fewer triangles.
    int previous = INT_MAX;
    for (float distance : {300.0f, 600.0f, 1200.0f, 2400.0f}) {
        const auto camera = makeCamera({0, -distance, -distance, 45, 0}, 5000.0f);
        const int triangles = drawFrame(rc, *terrain, *camera, 100.0f);
        EXPECT_LT(triangles, previous) << "distance " << distance;
        previous = triangles;
    }
    // A larger bias lowers the threshold: more triangles. The silhouette of a
    // frame whose threshold is one pixel (scale 1.73 over 60 pixels) stays
    // within two pixels of the full grid's.
    const auto camera = makeCamera({0, -60, -110, 15, 0});
    drawFrame(rc, *terrain, *camera, 1e9f);
    const std::vector<int> exact = silhouette();
    const int full = terrain->commands().triangleCount();
    previous = 0;
    for (float bias : {1.0f, 10.0f, 104.0f, 1000.0f}) {
        const int triangles = drawFrame(rc, *terrain, *camera, bias);
        EXPECT_GT(triangles, previous) << "bias " << bias;
        EXPECT_LE(triangles, full);
        previous = triangles;
        if (bias == 104.0f) {
            const std::vector<int> edge = silhouette();
            for (int x = 0; x < kWidth; ++x) {
                EXPECT_LE(std::abs(edge[static_cast<size_t>(x)] - exact[static_cast<size_t>(x)]), 2) << "column " << x;
            }
        }
    }
    // A negative threshold splits every cell down to single steps, which are then not drawn.
    EXPECT_EQ(drawFrame(rc, *terrain, *camera, -1.0f), 0);
}

TEST_F(TerrainMesaTest, FlatPictureIsTheRootFanAlone) {
    RenderContext rc(kWidth, kHeight, 8);
    dir.write("flat.bmp", asString(encodeBmp({16, 16, std::vector<uint32_t>(256, rgba(90, 90, 90, 0))})));
    Terrain terrain(&rc, 1, 2, 10000);
    ASSERT_TRUE(terrain.add(dir.file("flat.bmp").c_str(), "", "", kExtent, 1.0f));
    const auto camera = makeCamera({0, -60, -110, 15, 0});
    EXPECT_EQ(drawFrame(rc, terrain, *camera, 1e6f), 4);
    EXPECT_EQ(terrain.mesh(0)->fanCount(), 1);
    EXPECT_EQ(terrain.mesh(0)->vertexCount(), 5);
    EXPECT_EQ(countCracks(), 0);
}

TEST_F(TerrainMesaTest, FirstFrameAfterACameraChangeCullsWithThatCamera) {
    RenderContext rc(kWidth, kHeight, 8);
    auto terrain = makeTerrain(rc, 64);
    // A fresh context: the camera is set, its planes not yet taken as depth range.
    const auto near = makeCamera({0, -60, -110, 15, 0}, 30.0f);
    rc.setViewport(fullScreen);
    rc.setCamera(near.get());
    EXPECT_GT(drawFrame(rc, *terrain, *near, 50.0f), 0);
    const std::vector<int> top = silhouette();
    EXPECT_GT(std::count_if(top.begin(), top.end(), [](int row) { return row < kHeight; }), 0);
    // The near camera sees up to 30 units; the next camera sees everything at
    // once, not only from its second frame.
    const auto far = makeCamera({0, -60, -110, 15, 0}, 2000.0f);
    const int first = drawFrame(rc, *terrain, *far, 50.0f);
    const int second = drawFrame(rc, *terrain, *far, 50.0f);
    EXPECT_EQ(first, second);
    EXPECT_GT(first, drawFrame(rc, *terrain, *near, 50.0f));
}

TEST_F(TerrainMesaTest, RefusalsLeaveNoTerrain) {
    RenderContext rc(kWidth, kHeight, 8);
    Terrain terrain(&rc, 1, 2, 10000);
    const auto camera = makeCamera({0, -60, -110, 15, 0});
    EXPECT_FALSE(terrain.add(dir.file("missing.bmp").c_str(), "", "", kExtent, 1.0f));
    EXPECT_TRUE(log.contains("cannot be read"));
    dir.write("damaged.bmp", "BM not a picture");
    EXPECT_FALSE(terrain.add(dir.file("damaged.bmp").c_str(), "", "", kExtent, 1.0f));
    EXPECT_EQ(terrain.patchCount(), 0);
    EXPECT_EQ(drawFrame(rc, terrain, *camera, 100.0f), 0);
    // One height field fits; a second is refused.
    auto full = makeTerrain(rc, 16);
    log.clear();
    EXPECT_FALSE(full->add(dir.file("heights.bmp").c_str(), "", "", kExtent, 1.0f));
    EXPECT_TRUE(log.contains("refused"));
    EXPECT_EQ(full->patchCount(), 1);
}

}  // namespace
