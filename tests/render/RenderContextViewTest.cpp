// View, projection and depth queries: matrices and viewport read back from
// Mesa, known points projected and found in the frame, point visibility
// against drawn quads; caching with the recording GL table.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "motion/Camera.h"
#include "motion/Matrix4x3.h"
#include "render/RenderContext.h"
#include "gl/GlRecorder.h"
#include "support/GlTestContext.h"
#include "support/LogCapture.h"

namespace {

std::string fmt(const char* name, auto... args) { return GlRecorder::format(name, args...); }

class ViewFixture : public ::testing::Test {
protected:
    static std::unique_ptr<Camera> makeCamera(float openAngle, float nearPlane, float farPlane);

    LogCapture log;
    const float fullScreen[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};

// --- Recorded -------------------------------------------------------------------

class RenderContextViewCallsTest : public ViewFixture {
protected:
    GlRecorder rec;
};

TEST_F(RenderContextViewCallsTest, ModelViewCacheComparesPointers) {
    RenderContext rc(64, 64, 8);
    Matrix4x3 m = Matrix4x3::identity();
    rec.clear();
    rc.setModelView(0, &m);
    m.translate(1.0f, 2.0f, 3.0f);
    rc.setModelView(0, &m);  // same pointer, new contents: not loaded again
    EXPECT_EQ(rec.callsStartingWith("glLoadMatrixf").size(), 1u);
    rc.setModelView(0, nullptr);
    rc.setModelView(0, nullptr);
    rc.setModelView(0, &m);
    EXPECT_EQ(rec.callsStartingWith("glLoadMatrixf").size(), 3u);
    EXPECT_TRUE(rec.contains(fmt("glMatrixMode", GL_MODELVIEW)));

    rec.clear();
    rc.setModelView(1, &m);  // no vertex weighting: the second slot is ignored
    EXPECT_TRUE(rec.calls().empty());
    rec.setExtensions("GL_EXT_vertex_weighting");
    RenderContext weighted(64, 64, 8);
    rec.clear();
    weighted.setModelView(1, &m);
    float loaded[16];
    m.writeGlModelViewMatrix(loaded);
    EXPECT_EQ(rec.calls(), (std::vector<std::string>{fmt("glMatrixMode", GL_MODELVIEW1_EXT),
                                                     fmt("glLoadMatrixf", GlRecorder::Floats(loaded, 16))}));
}

TEST_F(RenderContextViewCallsTest, ViewportRecomputesOnANewPointerAndCameraAlways) {
    RenderContext rc(640, 480, 8);
    const auto camera = makeCamera(60.0f, 1.0f, 1000.0f);
    const float upperLeft[4] = {0.0f, 0.0f, 0.5f, 0.25f};
    rec.clear();
    rc.setViewport(upperLeft);  // no camera yet: nothing to compute
    EXPECT_TRUE(rec.callsStartingWith("glViewport").empty());
    rc.setCamera(camera.get());
    rc.setViewport(upperLeft);
    rc.setCamera(camera.get());
    // Rectangles are measured from the top: the GL viewport starts 3/4 up.
    const std::vector<std::string> expected(2, fmt("glViewport", 0, 360, 320, 120));
    EXPECT_EQ(rec.callsStartingWith("glViewport"), expected);
}

TEST_F(RenderContextViewCallsTest, DepthRangeDefaultsToTheCameraPlanesAndSetsFog) {
    RenderContext rc(64, 64, 8);
    const auto camera = makeCamera(60.0f, 0.1f, 1000.0f);
    rc.setViewport(fullScreen);
    rc.setCamera(camera.get());
    rec.clear();
    rc.setDepthRange(-1.0f, -1.0f);
    EXPECT_TRUE(rec.contains(fmt("glFogf", GL_FOG_START, 0.1f)));
    EXPECT_TRUE(rec.contains(fmt("glFogf", GL_FOG_END, 1000.0f)));
    EXPECT_FLOAT_EQ(rc.getFrustumBox().zMin, 0.1f);
    EXPECT_FLOAT_EQ(rc.getFrustumBox().zMax, 1000.0f);
    rec.clear();
    rc.setDepthRange(0.1f, 1000.0f);  // the same range: nothing happens
    EXPECT_TRUE(rec.calls().empty());
    rc.setDepthRange(0.0f, 50.0f);  // a start of 0 keeps the fog range
    EXPECT_TRUE(rec.callsStartingWith("glFogf").empty());
    EXPECT_FLOAT_EQ(rc.getFrustumBox().zMax, 50.0f);
}

TEST_F(RenderContextViewCallsTest, DegenerateLensValuesAreHeldAndLoggedOnce) {
    RenderContext rc(64, 64, 8);
    Camera flat("flat", -1, 0.0f, 100.0f);
    flat.setFocalLength(0.0f);  // an open angle of 180 degrees
    rc.setViewport(fullScreen);
    rc.setCamera(&flat);
    rc.setCamera(&flat);
    const RenderContext::Vec2 scale = rc.getProjectionScale();
    EXPECT_TRUE(std::isfinite(scale.x) && scale.x > 0.0f);
    EXPECT_NEAR(scale.y, 1.0f / std::tan(89.5f * 3.14159265f / 180.0f), 1e-5);
    EXPECT_EQ(log.count("View out of range"), 1);
    const float empty[4] = {0.5f, 0.5f, 0.5f, 0.9f};  // no width
    rec.clear();
    rc.setViewport(empty);
    EXPECT_TRUE(rec.callsStartingWith("glViewport").empty());
}

TEST_F(RenderContextViewCallsTest, WithoutCameraOrViewportNothingIsVisible) {
    RenderContext rc(64, 64, 8);
    rc.captureDepth(true);
    EXPECT_FALSE(rc.isDepthCaptured());
    EXPECT_FALSE(rc.isPointVisible({0.0f, 0.0f, 10.0f}));
    const auto camera = makeCamera(60.0f, 1.0f, 1000.0f);
    rc.setCamera(camera.get());
    EXPECT_FALSE(rc.isPointVisible({0.0f, 0.0f, 10.0f}));
}

// --- Mesa -------------------------------------------------------------------------

class RenderContextViewMesaTest : public ViewFixture {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    // An eye-space rectangle at depth z from (x0, y0) to (x1, y1), drawn with the flip alone.
    void drawRect(RenderContext& rc, float x0, float y0, float x1, float y1, float z) {
        rc.setModelView(0, nullptr);
        const float a[3] = {x0, y0, z}, b[3] = {x1, y0, z}, c[3] = {x1, y1, z}, d[3] = {x0, y1, z};
        rc.drawTriangle(a, b, c);
        rc.drawTriangle(a, c, d);
    }
    // The frame set-up the scene pass makes: camera, full or given rectangle, the camera's depth range, clears.
    std::unique_ptr<Camera> beginScene(RenderContext& rc, float openAngle, float nearPlane, float farPlane,
                                       const float* rect = nullptr) {
        auto camera = makeCamera(openAngle, nearPlane, farPlane);
        rc.setViewport(rect ? rect : fullScreen);
        rc.beginView(camera.get());
        rc.setDepthRange(-1.0f, -1.0f);
        beginFrame(rc);
        return camera;
    }
    void beginFrame(RenderContext& rc) {
        rc.setCullMode(kCullOff);
        rc.clearColour(0);
        rc.clearDepth();
    }

    GlTestContext ctx{kWidth, kHeight};
};

TEST_F(RenderContextViewMesaTest, ProjectionAndModelViewMatricesReadBack) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(kWidth, kHeight, 8);
    const auto camera = makeCamera(60.0f, 2.0f, 500.0f);
    rc.setViewport(fullScreen);
    rc.beginView(camera.get());
    float p[16];
    gl.GetFloatv(GL_PROJECTION_MATRIX, p);
    const float f = 1.0f / std::tan(30.0f * 3.14159265f / 180.0f);
    const float aspect = static_cast<float>(kWidth) / kHeight;
    const float expected[16] = {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, 1.0f - 20000.0f / 9998.0f, -1,
                                0, 0, -2.0f * 20000.0f / 9998.0f, 0};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(p[i], expected[i], 1e-4f) << "element " << i;
    EXPECT_NEAR(rc.getProjectionScale().x, f / aspect, 1e-5f);
    EXPECT_NEAR(rc.getFrustumBox().xMax, aspect / f, 1e-5f);
    EXPECT_NEAR(rc.getFrustumBox().yMin, -1.0f / f, 1e-5f);

    Matrix4x3 m = Matrix4x3::identity();
    m.rotateEuler(0.3f, 0.2f, 0.1f);
    m.translate(1.0f, 2.0f, 3.0f);
    rc.setModelView(0, &m);
    float mv[16];
    gl.GetFloatv(GL_MODELVIEW_MATRIX, mv);
    for (int j = 0; j < 4; ++j) {
        EXPECT_FLOAT_EQ(mv[4 * j], m.m[3 * j]);
        EXPECT_FLOAT_EQ(mv[4 * j + 1], -m.m[3 * j + 1]);
        EXPECT_FLOAT_EQ(mv[4 * j + 2], -m.m[3 * j + 2]);
        EXPECT_FLOAT_EQ(mv[4 * j + 3], j == 3 ? 1.0f : 0.0f);
    }
    GLint polygonMode[2];
    gl.GetIntegerv(GL_POLYGON_MODE, polygonMode);
    EXPECT_EQ(polygonMode[0], GL_FILL);
}

TEST_F(RenderContextViewMesaTest, ProjectedPointsLandWhereTheyAreDrawn) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(kWidth, kHeight, 8);
    const auto camera = beginScene(rc, 70.0f, 1.0f, 1000.0f);
    const Vector3 points[] = {{0.0f, 0.0f, 10.0f}, {-3.0f, 2.0f, 10.0f}, {20.0f, -9.0f, 40.0f}, {1.0f, 1.5f, 5.0f}};
    for (const Vector3& p : points) {
        beginFrame(rc);
        const float s = 0.02f * p.z;  // a small square around the point
        const float white[4] = {1, 1, 1, 1};
        rc.setColour(white);
        drawRect(rc, p.x - s, p.y - s, p.x + s, p.y + s, p.z);
        const RenderContext::Vec2 q = rc.projectPoint(p);
        ASSERT_LT(std::fabs(q.x), 1.0f);
        ASSERT_LT(std::fabs(q.y), 1.0f);
        // -1..1 across the screen with y down; GL rows count from the bottom.
        const int px = static_cast<int>((q.x + 1.0f) * 0.5f * kWidth);
        const int py = kHeight - 1 - static_cast<int>((q.y + 1.0f) * 0.5f * kHeight);
        EXPECT_EQ(ctx.readPixel(px, py), 0xFFFFFFFFu) << p.x << ", " << p.y << ", " << p.z;
        EXPECT_TRUE(rc.isPointVisible(p * 0.99f));
        EXPECT_FALSE(rc.isPointVisible(p * 1.01f));
    }
}

TEST_F(RenderContextViewMesaTest, PointsBehindADrawnQuadAreHidden) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(kWidth, kHeight, 8);
    const auto camera = beginScene(rc, 60.0f, 1.0f, 5000.0f);
    // An occluder over the left half at 1000 units: exact depth says a point
    // at 1050 behind it is hidden (reading depth as n / (1 - d) would place
    // the quad at about 1111 and show it).
    drawRect(rc, -5000.0f, -5000.0f, 0.0f, 5000.0f, 1000.0f);
    struct Case {
        Vector3 p;
        bool visible;
    };
    const FrustumBox& box = rc.getFrustumBox();
    const Case cases[] = {
        {{-100.0f, 0.0f, 500.0f}, true},    // in front of the quad
        {{-100.0f, 0.0f, 1050.0f}, false},  // just behind it
        {{100.0f, 0.0f, 1050.0f}, true},    // beside it: nothing drawn there
        {{100.0f, 0.0f, 4999.0f}, true},
        {{100.0f, 0.0f, 5000.0f}, false},   // at the far limit
        {{0.5f, 0.0f, 1.0f}, false},        // at the near limit
        {{box.xMax * 100.0f, 0.0f, 100.0f}, false},  // on a frustum slope
        {{0.0f, box.yMin * 100.0f * 1.01f, 100.0f}, false},  // outside
    };
    for (bool captured : {false, true}) {
        rc.captureDepth(captured);
        EXPECT_EQ(rc.isDepthCaptured(), captured);
        for (const Case& c : cases) {
            EXPECT_EQ(rc.isPointVisible(c.p), c.visible)
                << c.p.x << ", " << c.p.y << ", " << c.p.z << (captured ? " captured" : " read per point");
        }
    }
    // The copy keeps the depth of when it was taken.
    rc.captureDepth(true);
    beginFrame(rc);
    EXPECT_FALSE(rc.isPointVisible({-100.0f, 0.0f, 1050.0f}));
    rc.captureDepth(false);
    EXPECT_TRUE(rc.isPointVisible({-100.0f, 0.0f, 1050.0f}));
}

TEST_F(RenderContextViewMesaTest, PointsAtTheFrustumEdgesStayOnScreen) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(kWidth, kHeight, 8);
    rc.setViewport(fullScreen);
    beginFrame(rc);
    // Points just inside the right or the top slope, for open angles where
    // rounding puts their pixel one past the last column or row.
    bool testedColumn = false;
    bool testedRow = false;
    for (float angle = 30.0f; angle < 120.0f && !(testedColumn && testedRow); angle += 0.173f) {
        const auto camera = makeCamera(angle, 0.25f, 1000.0f);
        rc.beginView(camera.get());
        rc.setDepthRange(-1.0f, -1.0f);
        const FrustumBox& box = rc.getFrustumBox();
        const RenderContext::Vec2 scale = rc.getProjectionScale();
        const float u = std::nextafter(box.xMax, 0.0f);
        const float v = std::nextafter(box.yMin, 0.0f);
        const bool pastColumn = static_cast<int>(kWidth * (u * scale.x + 1.0f) * 0.5f) == kWidth;
        const bool pastRow = static_cast<int>(kHeight * (1.0f - v * scale.y) * 0.5f) == kHeight;
        if (!pastColumn && !pastRow) continue;
        const Vector3 p{pastColumn ? u : 0.0f, pastRow ? v : 0.0f, 1.0f};
        for (bool captured : {false, true}) {
            rc.captureDepth(captured);
            EXPECT_TRUE(rc.isPointVisible(p)) << "open angle " << angle;
        }
        testedColumn |= pastColumn;
        testedRow |= pastRow;
    }
    EXPECT_TRUE(testedColumn);
    EXPECT_TRUE(testedRow);
}

TEST_F(RenderContextViewMesaTest, PartialViewportCapturesItsOwnPixels) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(kWidth, kHeight, 8);
    const float rightHalf[4] = {0.5f, 0.0f, 1.0f, 1.0f};
    const auto camera = beginScene(rc, 60.0f, 1.0f, 1000.0f, rightHalf);
    // A quad at 50 over the left half of this viewport (the screen's second quarter).
    drawRect(rc, -1000.0f, -1000.0f, 0.0f, 1000.0f, 50.0f);
    GLint vp[4];
    gl.GetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], kWidth / 2);
    EXPECT_EQ(vp[2], kWidth / 2);
    rc.captureDepth(true);
    EXPECT_FALSE(rc.isPointVisible({-5.0f, 0.0f, 100.0f}));
    EXPECT_TRUE(rc.isPointVisible({5.0f, 0.0f, 100.0f}));
    EXPECT_TRUE(rc.isPointVisible({-5.0f, 0.0f, 20.0f}));
}

TEST_F(RenderContextViewCallsTest, ScreenViewIsTheIdentityUntilTheNextViewport) {
    RenderContext rc(640, 480, 8);
    const auto camera = makeCamera(60.0f, 1.0f, 1000.0f);
    rc.setCamera(camera.get());
    const float bottomHalf[4] = {0.0f, 0.5f, 1.0f, 1.0f};
    const Matrix4x3 object = Matrix4x3::identity();
    rc.setModelView(0, &object);  // an object's matrix gives way to the flip alone
    rec.clear();
    rc.setScreenView(bottomHalf);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float flip[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    EXPECT_EQ(rec.calls(), (std::vector<std::string>{
                               fmt("glViewport", 0, 0, 640, 240), fmt("glMatrixMode", GL_PROJECTION),
                               fmt("glLoadMatrixf", GlRecorder::Floats(identity, 16)), fmt("glMatrixMode", GL_MODELVIEW),
                               fmt("glMatrixMode", GL_MODELVIEW), fmt("glLoadMatrixf", GlRecorder::Floats(flip, 16))}));
    EXPECT_EQ(rc.currentViewport(), bottomHalf);
    // The same rectangle through setViewport brings the perspective back, once.
    rec.clear();
    rc.setViewport(bottomHalf);
    rc.setViewport(bottomHalf);
    EXPECT_EQ(rec.callsStartingWith("glViewport").size(), 1u);
    EXPECT_EQ(rec.callsStartingWith("glLoadMatrixf").size(), 1u);
    // An empty rectangle is no screen view.
    const float empty[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    rec.clear();
    rc.setScreenView(empty);
    EXPECT_TRUE(rec.calls().empty());
}

std::unique_ptr<Camera> ViewFixture::makeCamera(float openAngle, float nearPlane, float farPlane) {
    auto camera = std::make_unique<Camera>("view", -1, nearPlane, farPlane);
    camera->setOpenAngle(openAngle);
    return camera;
}

}  // namespace
