// The frame's GL call order on the recording table, with the vendor paths
// Mesa lacks (register combiners, vertex-array-range memory) switched on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "SceneFixtures.h"
#include "gl/GlRecorder.h"
#include "scene/FramePasses.h"

namespace {

constexpr float kFullScreen[4] = {0.0f, 0.0f, 1.0f, 1.0f};

// The index of the first call at or after from that starts with text; -1 when none.
long findFrom(const std::vector<std::string>& calls, long from, const std::string& text) {
    for (long i = std::max(from, 0L); i < long(calls.size()); ++i) {
        if (calls[size_t(i)].rfind(text, 0) == 0) return i;
    }
    return -1;
}

// One frame of object seen from the origin with the default options.
SceneStatistics renderOneFrame(RenderContext& rc, SceneObject& object) {
    Camera camera("eye", -1, 1.0f, 1000.0f);
    camera.setOpenAngle(60.0f);
    camera.update({}, {}, 0.0f);
    FrameOptions options;
    options.viewport = kFullScreen;
    FramePasses passes(rc, options);
    const SceneEntry entries[] = {{&object, 0.0f}};
    SceneStatistics stats;
    passes.renderFrame(camera, entries, 0.0f, stats);
    return stats;
}

TEST(FramePassesCallsTest, ShadowedLightRunsTheStencilPassesInOrderOnVendorPaths) {
    GlRecorder rec;
    rec.setExtensions("GL_ARB_multitexture GL_NV_register_combiners GL_NV_vertex_array_range GL_NV_fence");
    rec.setInteger(GL_MAX_TEXTURE_UNITS_ARB, 2);
    rec.setInteger(GL_MAX_LIGHTS, 8);
    rec.setInteger(GL_MAX_GENERAL_COMBINERS_NV, 2);
    rec.setRangeMemory(RenderContext::kRangeMemoryBytes);
    RenderOptions renderOptions;
    renderOptions.vertexBuffers = true;
    RenderContext rc(64, 64, 8, renderOptions);
    FobFile f;
    FobTexture texture;
    texture.names = {"wall.bmp"};
    f.textures = {texture};
    FobMaterial textured = plainMaterial();
    textured.layers = {{0, 0}};
    textured.shading = 1;
    textured.specularTexture = 0;  // a specular map needs a combiner program
    f.materials = {plainMaterial(), textured};
    const int root = addNode(f, "root", {0, 0, 0});
    FobGeometry wall = makeSquare(20.0f, 40.0f, 1);
    FobGeometry box = makeBox({0, 0, 10}, 1.0f);
    wall.node = box.node = root;
    wall.receivesShadows = 1;
    box.castsShadows = 1;
    f.geometries = {wall, box};
    addPointLight(f, {-4, 0, 0}, true);
    const auto object = loadObject(f, &rc);
    const SceneStatistics stats = renderOneFrame(rc, *object);
    const auto& calls = rec.calls();
    const std::string keep = std::to_string(GL_KEEP);
    // Back faces count up where the depth test fails, then front faces count down,
    // then the receiver is drawn where the stencil stayed at 128 or below.
    const long up = findFrom(calls, 0, "glStencilOp(" + keep + ", " + std::to_string(GL_INCR) + ", " + keep + ")");
    long front = -1;
    for (long i = findFrom(calls, 0, "glCullFace(" + std::to_string(GL_FRONT) + ")"); i >= 0 && i < up;
         i = findFrom(calls, i + 1, "glCullFace(" + std::to_string(GL_FRONT) + ")")) {
        front = i;
    }
    const long draw1 = findFrom(calls, up, "glDrawElements(");
    const long down = findFrom(calls, draw1, "glStencilOp(" + keep + ", " + std::to_string(GL_DECR) + ", " + keep + ")");
    const long back = findFrom(calls, down, "glCullFace(" + std::to_string(GL_BACK) + ")");
    const long draw2 = findFrom(calls, down, "glDrawElements(");
    const long colour = findFrom(calls, draw2, "glColorMask(1, 1, 1, 1)");
    const long masked = findFrom(calls, colour, "glStencilFunc(" + std::to_string(GL_GREATER) + ", 129, 255)");
    const long additive = findFrom(calls, masked, "glDrawElements(");
    ASSERT_GE(up, 0) << rec.joined();
    EXPECT_LT(front, up) << "front faces culled since the shadow pass began";
    EXPECT_EQ(findFrom(calls, front + 1, "glCullFace("), back);
    EXPECT_GT(down, draw1);
    EXPECT_GT(back, down);
    EXPECT_LT(back, draw2);
    EXPECT_GT(colour, draw2);
    EXPECT_GT(masked, colour);
    EXPECT_GT(additive, masked);
    EXPECT_EQ(stats.shadowsDrawn, 1);
    // The vendor paths carried the frame: range memory for the arrays, combiners for the material.
    EXPECT_NE(findFrom(calls, 0, "glEnable(" + std::to_string(GL_VERTEX_ARRAY_RANGE_NV) + ")"), -1L) << "range memory";
    EXPECT_NE(findFrom(calls, 0, "glEnable(" + std::to_string(GL_REGISTER_COMBINERS_NV) + ")"), -1L) << "combiners";
}

TEST(FramePassesCallsTest, DepthPassDrawsTheOpaquePartsAloneWithColourWritesOff) {
    // On, off, and on as the warm-up draws it: every mesh it may take, small or not.
    for (int run = 0; run < 3; ++run) {
        const bool depthPass = run != 1;
        const bool warmUp = run == 2;
        SCOPED_TRACE(run == 0 ? "depth pass on" : run == 1 ? "depth pass off" : "warm-up");
        GlRecorder rec;
        rec.setInteger(GL_MAX_LIGHTS, 8);
        RenderContext rc(64, 64, 8);
        FobFile f;
        // Opaque, translucent, and (set below) alpha-tested by a colour key;
        // all large in the view but for a small opaque box.
        f.materials = {plainMaterial(), plainMaterial({1, 0, 0}, 0.5f), plainMaterial()};
        const int root = addNode(f, "root", {0, 0, 0});
        FobGeometry box = makeBox({0, 0, 12}, 3.0f, 0);
        FobGeometry small = makeBox({2, 2, 10}, 0.5f, 0);
        FobGeometry glass = makeSquare(5.0f, 4.0f, 1);
        FobGeometry cutOut = makeSquare(8.0f, 4.0f, 2);
        box.node = small.node = glass.node = cutOut.node = root;
        f.geometries = {box, small, glass, cutOut};
        addPointLight(f, {0, 4, 0}, false);
        const auto object = loadObject(f, &rc);
        Material::Textures keyed;
        keyed.alphaSource = Material::kColourKeyed;
        *object->materials()[2] = Material("keyed", 0, {1, 1, 1, 1}, {0, 0, 0, 1}, nullptr, 0.0f, 1.0f, 0.0f, keyed);
        Camera camera("eye", -1, 1.0f, 1000.0f);
        camera.setOpenAngle(60.0f);
        camera.update({}, {}, 0.0f);
        FrameOptions options;
        options.viewport = kFullScreen;
        options.depthPass = depthPass;
        options.everyOccluder = warmUp;
        FramePasses passes(rc, options);
        const SceneEntry entries[] = {{object.get(), 0.0f}};
        SceneStatistics stats;
        passes.renderFrame(camera, entries, 0.0f, stats);
        const auto& calls = rec.calls();
        const long off = findFrom(calls, 0, "glColorMask(0, 0, 0, 0)");
        const long firstDraw = findFrom(calls, 0, "glDrawElements(");
        ASSERT_GE(firstDraw, 0) << rec.joined();
        if (!depthPass) {
            EXPECT_TRUE(off < 0 || off > firstDraw) << "nothing is drawn with colour writes off";
            continue;
        }
        ASSERT_GE(off, 0) << rec.joined();
        const long on = findFrom(calls, off, "glColorMask(1, 1, 1, 1)");
        ASSERT_GT(on, off);
        long draws = 0;
        for (long i = off; i < on; ++i) {
            const std::string& call = calls[size_t(i)];
            draws += call.rfind("glDrawElements(", 0) == 0;
            EXPECT_NE(call, GlRecorder::format("glEnable", GL_LIGHTING)) << i;
            EXPECT_NE(call, GlRecorder::format("glEnable", GL_TEXTURE_2D)) << i;
            EXPECT_NE(call.rfind("glMaterialfv(", 0), 0u) << i;
        }
        // The large box alone: the glass and the cut-out leave the depth to
        // their own passes, the small box is not worth a second trip (but
        // for the warm-up, which meets every state the show may draw in).
        EXPECT_EQ(draws, warmUp ? 2 : 1) << rec.joined();
        EXPECT_LT(off, firstDraw);
        EXPECT_GT(findFrom(calls, on, "glDrawElements("), on) << "the lit passes follow";
    }
}

TEST(FramePassesCallsTest, LightsAreSentInViewSpaceOnceAndTheFrameFinishesAgainOnlyAfterEffects) {
    // Two boxes under one light, then the same with a spark emitter.
    for (bool sparks : {false, true}) {
        SCOPED_TRACE(sparks ? "with sparks" : "no effects");
        GlRecorder rec;
        rec.setInteger(GL_MAX_LIGHTS, 8);
        RenderContext rc(64, 64, 8);
        FobFile f;
        f.materials = {plainMaterial()};
        const int root = addNode(f, "root", {0, 0, 0});
        if (sparks) addNode(f, "ParticleSparkA", {0, -0.7f, 5});
        FobGeometry left = makeBox({-2, 0, 10}, 1.0f), right = makeBox({2, 0, 10}, 1.0f);
        left.node = right.node = root;
        f.geometries = {left, right};
        addPointLight(f, {0, 4, 0}, false);
        const auto object = loadObject(f, &rc);
        const SceneStatistics stats = renderOneFrame(rc, *object);
        const auto& calls = rec.calls();
        // The light's position goes out once, under the view-to-eye matrix
        // alone (the last model-view matrix loaded since the context was made).
        const std::string position = "glLightfv(" + std::to_string(GL_LIGHT0) + ", " + std::to_string(GL_POSITION);
        EXPECT_EQ(rec.callsStartingWith(position).size(), 1u) << rec.joined();
        const long sent = findFrom(calls, 0, position);
        long matrix = -1;
        bool modelView = true;
        for (long i = 0; i < sent; ++i) {
            const std::string& call = calls[size_t(i)];
            if (call.rfind("glMatrixMode(", 0) == 0) modelView = call == GlRecorder::format("glMatrixMode", GL_MODELVIEW);
            if (modelView && call.rfind("glLoadMatrixf(", 0) == 0) matrix = i;
        }
        ASSERT_GE(matrix, 0) << rec.joined();
        EXPECT_EQ(calls[size_t(matrix)],
                  GlRecorder::format("glLoadMatrixf", GlRecorder::Floats{1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}));
        EXPECT_EQ(stats.objectsDrawn, 2);
        EXPECT_EQ(rec.callsStartingWith("glFinish(").size(), sparks ? 2u : 1u);
    }
}

}  // namespace
