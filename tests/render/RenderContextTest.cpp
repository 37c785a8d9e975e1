// The render context's state cache, fog colour selection, clears, draws,
// screenshot and texture registry: call sequences with the recording GL
// table, state and pixels read back on Mesa.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "motion/BoundingBox.h"
#include "motion/Matrix4x3.h"
#include "render/RenderContext.h"
#include "render/TextureManager.h"
#include "gl/GlRecorder.h"
#include "support/GlTestContext.h"
#include "support/LogCapture.h"

namespace {

// Renders an expected call in the same text form GlRecorder stores.
std::string fmt(const char* name, auto... args) { return GlRecorder::format(name, args...); }

// --- Recorded call sequences --------------------------------------------------

class RenderContextCallsTest : public ::testing::Test {
protected:
    LogCapture log;
    GlRecorder rec;
};

TEST_F(RenderContextCallsTest, SettersReachGlOnlyWhenTheModeChanges) {
    // Each case runs on a fresh context. It lists, in order, every GL call expected after
    // construction, so an empty list means the steps must reach GL not at all.
    struct Case {
        const char* what;
        std::function<void(RenderContext&)> steps;
        std::vector<std::string> calls;  // after the initial state (3, 2, 2, 2, 1), stencil test 1
    };
    // Depth cases in this table: a repeated mode is skipped. A function change alone sends only
    // glDepthFunc, because the test stays on. An out-of-table mode sends nothing itself, but the
    // next valid mode then sends both the enable and the function. The depth clear forces the
    // depth mask on for the clear and restores it to off afterwards.
    const Case cases[] = {
        {"same depth mode twice", [](RenderContext& rc) { rc.setDepthMode(kDepthOff); rc.setDepthMode(kDepthLessEqual); rc.setDepthMode(kDepthLessEqual); },
         {fmt("glDisable", GL_DEPTH_TEST), fmt("glEnable", GL_DEPTH_TEST), fmt("glDepthFunc", GL_LEQUAL)}},
        {"depth function change keeps the test on", [](RenderContext& rc) { rc.setDepthMode(kDepthGreater); },
         {fmt("glDepthFunc", GL_GREATER)}},
        {"a mode outside the table reaches GL later", [](RenderContext& rc) { rc.setDepthMode(DepthMode(9)); rc.setDepthMode(kDepthLessEqual); },
         {fmt("glEnable", GL_DEPTH_TEST), fmt("glDepthFunc", GL_LEQUAL)}},
        {"writes", [](RenderContext& rc) { rc.setDepthWrite(kWriteOff); rc.setColourWrite(kWriteOff); rc.setColourWrite(kWriteOff); },
         {fmt("glDepthMask", 0), fmt("glColorMask", 0, 0, 0, 0)}},
        {"cull front then off", [](RenderContext& rc) { rc.setCullMode(kCullFront); rc.setCullMode(kCullOff); },
         {fmt("glCullFace", GL_FRONT), fmt("glDisable", GL_CULL_FACE)}},
        {"blend modes send only differences",
         [](RenderContext& rc) { rc.setBlendMode(kBlendTranslucent); rc.setBlendMode(kBlendAlphaTest); rc.setBlendMode(kBlendTranslucent); },
         {fmt("glEnable", GL_BLEND), fmt("glBlendFunc", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA),
          fmt("glEnable", GL_ALPHA_TEST), fmt("glDisable", GL_BLEND), fmt("glDisable", GL_ALPHA_TEST),
          fmt("glEnable", GL_BLEND)}},
        {"additive turns the fog colour black with alpha 0", [](RenderContext& rc) { rc.setBlendMode(kBlendAdditive); },
         {fmt("glEnable", GL_BLEND), fmt("glBlendFunc", GL_ONE, GL_ONE),
          fmt("glFogfv", GL_FOG_COLOR, GlRecorder::Floats{0, 0, 0, 0})}},
        {"fog colours are sent as byte / 256, only when they change",
         [](RenderContext& rc) {
             // Fog colours unpack with alpha in the top byte, then red, green, blue, each divided
             // by 256. For example, 0x80402010 gives (0x40, 0x20, 0x10, 0x80) / 256 = (0.25,
             // 0.125, 0.0625, 0.5). The repeat is skipped.
             rc.setFogColour(0x80402010);
             rc.setFogColour(0x80402010);
             // 0xFF0000C0 gives blue 192 / 256 = 0.75 and alpha 255 / 256 = 0.99609375. This
             // geometry colour replaces the scene colour at once, and it is the colour that
             // returns when additive blending ends.
             rc.setGeometryFogColour(0xFF0000C0);
             rc.setBlendMode(kBlendAdditive);
             rc.setBlendMode(kBlendOpaque);
         },
         {fmt("glFogfv", GL_FOG_COLOR, GlRecorder::Floats{0.25f, 0.125f, 0.0625f, 0.5f}),
          fmt("glFogfv", GL_FOG_COLOR, GlRecorder::Floats{0, 0, 0.75f, 0.99609375f}),
          fmt("glEnable", GL_BLEND), fmt("glBlendFunc", GL_ONE, GL_ONE),
          fmt("glFogfv", GL_FOG_COLOR, GlRecorder::Floats{0, 0, 0, 0}), fmt("glDisable", GL_BLEND),
          fmt("glFogfv", GL_FOG_COLOR, GlRecorder::Floats{0, 0, 0.75f, 0.99609375f})}},
        {"stencil function cached on all three values",
         [](RenderContext& rc) {
             // -1 as the mask is sent as 0xFFFFFFFF. Changing only the reference, then only the
             // mask, sends again each time; the exact repeat is skipped.
             rc.setStencilFunc(kStencilEqual, 1, -1);
             rc.setStencilFunc(kStencilEqual, 1, -1);
             rc.setStencilFunc(kStencilEqual, 0, -1);
             rc.setStencilFunc(kStencilEqual, 0, 255);
         },
         {fmt("glStencilFunc", GL_EQUAL, 1, 0xFFFFFFFFu), fmt("glStencilFunc", GL_EQUAL, 0, 0xFFFFFFFFu),
          fmt("glStencilFunc", GL_EQUAL, 0, 255)}},
        {"stencil operations; a code outside the table sends nothing",
         [](RenderContext& rc) {
             // Code 7 sends nothing. Decrement still differs from the last increment that was
             // sent, so it goes out.
             rc.setStencilOp(kStencilKeep, kStencilIncrement, kStencilKeep);
             rc.setStencilOp(kStencilKeep, kStencilIncrement, kStencilKeep);
             rc.setStencilOp(kStencilKeep, StencilOperation(7), kStencilKeep);
             rc.setStencilOp(kStencilKeep, kStencilDecrement, kStencilKeep);
         },
         {fmt("glStencilOp", GL_KEEP, GL_INCR, GL_KEEP), fmt("glStencilOp", GL_KEEP, GL_DECR, GL_KEEP)}},
        {"stencil test and lighting", [](RenderContext& rc) { rc.setStencilTest(kStencilTestOn); rc.setLighting(kLightingOn); rc.setLighting(kLightingOn); },
         {fmt("glEnable", GL_STENCIL_TEST), fmt("glEnable", GL_LIGHTING)}},
        {"fog range only when changed",
         [](RenderContext& rc) { rc.setFogRange(1.0f, 100.0f); rc.setFogRange(1.0f, 100.0f); rc.setFogMode(kFogOff); },
         {fmt("glFogf", GL_FOG_START, 1.0f), fmt("glFogf", GL_FOG_END, 100.0f), fmt("glDisable", GL_FOG)}},
        {"PN triangles need their extension", [](RenderContext& rc) { rc.setPnTriangles(3); }, {}},
        {"a stencil clear without a stencil buffer", [](RenderContext& rc) { rc.clearStencil(0); }, {}},
        {"depth clear keeps the write mode",
         [](RenderContext& rc) { rc.setDepthWrite(kWriteOff); rc.clearDepth(); },
         {fmt("glDepthMask", 0), fmt("glDepthMask", 1), fmt("glClear", GL_DEPTH_BUFFER_BIT), fmt("glDepthMask", 0)}},
    };
    for (const Case& c : cases) {
        // Only the stencil-clear case passes 0 as the third argument, giving the context without a
        // stencil buffer that the case needs; every other case passes 8.
        RenderContext rc(64, 64, c.what == std::string("a stencil clear without a stencil buffer") ? 0 : 8);
        // Construction's own calls are dropped, so each case compares only its steps.
        rec.clear();
        c.steps(rc);
        EXPECT_EQ(rec.calls(), c.calls) << c.what;
    }
}

// Three identical depth modes make 1 issued call and 2 skipped ones. Counts are taken as
// differences from the state after construction, since construction itself issues calls.
TEST_F(RenderContextCallsTest, CountersTellIssuedFromSkipped) {
    RenderContext rc(64, 64, 8);
    const RenderContext::StateCounters before = rc.stateCounters();
    rc.setDepthMode(kDepthLess);
    rc.setDepthMode(kDepthLess);
    rc.setDepthMode(kDepthLess);
    EXPECT_EQ(rc.stateCounters().issued - before.issued, 1);
    EXPECT_EQ(rc.stateCounters().skipped - before.skipped, 2);
}

// PN triangles start off, so 0 sends nothing. The first level above 0 enables them and sets cubic
// point and quadratic normal modes once. A later level sends only the new level. -1 disables them,
// after which 0 again sends nothing.
TEST_F(RenderContextCallsTest, PnTrianglesSwitchOnceAndChangeTheLevel) {
    rec.setExtensions("GL_ATI_pn_triangles");
    RenderContext rc(64, 64, 8);
    rec.clear();
    rc.setPnTriangles(0);  // already off
    rc.setPnTriangles(2);
    rc.setPnTriangles(3);
    rc.setPnTriangles(-1);
    rc.setPnTriangles(0);
    const std::vector<std::string> expected = {
        fmt("glEnable", GL_PN_TRIANGLES_ATI),
        fmt("glPNTrianglesiATI", GL_PN_TRIANGLES_POINT_MODE_ATI, GL_PN_TRIANGLES_POINT_MODE_CUBIC_ATI),
        fmt("glPNTrianglesiATI", GL_PN_TRIANGLES_NORMAL_MODE_ATI, GL_PN_TRIANGLES_NORMAL_MODE_QUADRATIC_ATI),
        fmt("glPNTrianglesiATI", GL_PN_TRIANGLES_TESSELATION_LEVEL_ATI, 2),
        fmt("glPNTrianglesiATI", GL_PN_TRIANGLES_TESSELATION_LEVEL_ATI, 3),
        fmt("glDisable", GL_PN_TRIANGLES_ATI),
    };
    EXPECT_EQ(rec.calls(), expected);
}

// Coordinate fog enables fog and picks the coordinate source. Depth fog, with fog already on, only
// switches the source to fragment depth.
TEST_F(RenderContextCallsTest, FogModeChoosesTheCoordinateSourceWithFogCoordinates) {
    rec.setExtensions("GL_EXT_fog_coord");
    RenderContext rc(64, 64, 8);
    rec.clear();
    rc.setFogMode(kFogByCoordinates);
    rc.setFogMode(kFogByDepth);
    const std::vector<std::string> expected = {
        fmt("glEnable", GL_FOG),
        fmt("glFogi", GL_FOG_COORDINATE_SOURCE_EXT, GL_FOG_COORDINATE_EXT),
        fmt("glFogi", GL_FOG_COORDINATE_SOURCE_EXT, GL_FRAGMENT_DEPTH_EXT),
    };
    EXPECT_EQ(rec.calls(), expected);
}

// Trace: a, b, b, a take slots 0 to 3. Unregistering b frees 1 and then 2, so c takes 2, then 1,
// then a new slot 4. Unregistering c frees 1, 2 and 4 in that order, so they are taken back as 4,
// 2, 1.
TEST_F(RenderContextCallsTest, TextureRegistryReusesFreedSlots) {
    RenderContext rc(4, 4, 0);
    // Three managers over the same context, so that one manager can hold several slots and slots
    // can pass between managers.
    TextureManager managers[3] = {TextureManager(&rc), TextureManager(&rc), TextureManager(&rc)};
    TextureRegistry& registry = rc.textureRegistry();
    TextureManager* a = &managers[0];
    TextureManager* b = &managers[1];
    TextureManager* c = &managers[2];
    EXPECT_EQ(registry.registerTexture(a), 0);
    EXPECT_EQ(registry.registerTexture(b), 1);
    EXPECT_EQ(registry.registerTexture(b), 2);  // a second GL texture of the same manager
    EXPECT_EQ(registry.registerTexture(a), 3);
    registry.unregisterTexture(b);
    EXPECT_EQ(registry.textureAt(1), nullptr);
    EXPECT_EQ(registry.textureAt(2), nullptr);
    // The slot freed last is taken first.
    EXPECT_EQ(registry.registerTexture(c), 2);
    EXPECT_EQ(registry.registerTexture(c), 1);
    EXPECT_EQ(registry.registerTexture(c), 4);
    EXPECT_EQ(registry.slotCount(), 5);
    // A manager's slots are freed in ascending order, whatever order it took them in.
    registry.unregisterTexture(c);
    EXPECT_EQ(registry.registerTexture(c), 4);
    EXPECT_EQ(registry.registerTexture(c), 2);
    EXPECT_EQ(registry.registerTexture(c), 1);
    EXPECT_EQ(registry.textureAt(0), a);
    EXPECT_EQ(registry.textureAt(-1), nullptr);
    EXPECT_EQ(registry.textureAt(5), nullptr);
    // A null manager gets -1 and takes no slot.
    EXPECT_EQ(registry.registerTexture(nullptr), -1);

    // Beyond the old fixed capacity of 1024 the registry keeps growing.
    for (int i = 0; i < 1100; ++i) ASSERT_GE(registry.registerTexture(a), 0);
    // Slots 0 to 4 are all held, so each of the 1100 new registrations appends: 5 + 1100 = 1105.
    EXPECT_EQ(registry.slotCount(), 1105);
}

TEST_F(RenderContextCallsTest, ScreenSizeIsClampedAndLogged) {
    // A width of 0 is raised to 1, and a height of 100000 is lowered to kMaxScreenSize. Each value
    // that is out of range gets its own log line.
    RenderContext rc(0, 100000, 0);
    EXPECT_EQ(rc.width(), 1);
    EXPECT_EQ(rc.height(), RenderContext::kMaxScreenSize);
    EXPECT_TRUE(log.contains("width 0 is out of range"));
    EXPECT_TRUE(log.contains("height 100000 is out of range"));
}

// --- Mesa -----------------------------------------------------------------------

class RenderContextMesaTest : public ::testing::Test {
protected:
    // Reads the fog colour the current GL context holds, not the value cached by RenderContext.
    std::vector<float> fogColour() const {
        std::vector<float> rgba(4);
        gl.GetFloatv(GL_FOG_COLOR, rgba.data());
        return rgba;
    }
    // The same unpacking RenderContext is expected to use: red from bits 16 to 23, green from 8 to
    // 15, blue from 0 to 7, alpha from 24 to 31, each byte divided by 256. For example, 0x00808080
    // gives (0.5, 0.5, 0.5, 0).
    static std::vector<float> floatsOf(uint32_t packed) {
        return {static_cast<float>((packed >> 16) & 0xFF) / 256.0f, static_cast<float>((packed >> 8) & 0xFF) / 256.0f,
                static_cast<float>(packed & 0xFF) / 256.0f, static_cast<float>(packed >> 24) / 256.0f};
    }

    LogCapture log;
    GlTestContext ctx{64, 64};
};

TEST_F(RenderContextMesaTest, StatesReadBackFromGl) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    // Each argument is checked against GL below: GEQUAL depth, no depth or colour writes, front
    // culling, and translucent blending as SRC_ALPHA / ONE_MINUS_SRC_ALPHA.
    rc.setRenderState(kDepthGreaterEqual, kWriteOff, kWriteOff, kCullFront, kBlendTranslucent);
    rc.setStencilTest(kStencilTestOn);
    rc.setStencilFunc(kStencilNotEqual, 7, 0x0F);
    rc.setStencilOp(kStencilReplace, kStencilIncrement, kStencilDecrement);
    GLint value = 0;
    gl.GetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_GEQUAL);
    gl.GetIntegerv(GL_DEPTH_WRITEMASK, &value);
    EXPECT_EQ(value, GL_FALSE);
    GLint colourMask[4] = {1, 1, 1, 1};
    gl.GetIntegerv(GL_COLOR_WRITEMASK, colourMask);
    EXPECT_EQ(colourMask[0] + colourMask[1] + colourMask[2] + colourMask[3], 0);
    gl.GetIntegerv(GL_CULL_FACE_MODE, &value);
    EXPECT_EQ(value, GL_FRONT);
    EXPECT_TRUE(gl.IsEnabled(GL_BLEND));
    gl.GetIntegerv(GL_BLEND_SRC, &value);
    EXPECT_EQ(value, GL_SRC_ALPHA);
    gl.GetIntegerv(GL_BLEND_DST, &value);
    EXPECT_EQ(value, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(gl.IsEnabled(GL_STENCIL_TEST));
    gl.GetIntegerv(GL_STENCIL_FUNC, &value);
    EXPECT_EQ(value, GL_NOTEQUAL);
    gl.GetIntegerv(GL_STENCIL_REF, &value);
    EXPECT_EQ(value, 7);
    gl.GetIntegerv(GL_STENCIL_VALUE_MASK, &value);
    EXPECT_EQ(value, 0x0F);
    gl.GetIntegerv(GL_STENCIL_FAIL, &value);
    EXPECT_EQ(value, GL_REPLACE);
    gl.GetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &value);
    EXPECT_EQ(value, GL_INCR);
    gl.GetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &value);
    EXPECT_EQ(value, GL_DECR);
    // No GL error means that every state call above was accepted.
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Wireframe overrides each requested state. Both the cached getters and GL must show LEQUAL depth,
// writes on, no culling, opaque blending and no lighting.
TEST_F(RenderContextMesaTest, WireframeForcesOneRenderStateAndNoLighting) {
    HV_REQUIRE_GL(ctx);
    RenderOptions options;
    options.wireframe = true;
    RenderContext rc(64, 64, 8, options);
    rc.setRenderState(kDepthGreaterEqual, kWriteOff, kWriteOff, kCullFront, kBlendAdditive);
    rc.setLighting(kLightingOn);
    EXPECT_EQ(rc.depthMode(), kDepthLessEqual);
    EXPECT_EQ(rc.depthWriteMode(), kWriteOn);
    EXPECT_EQ(rc.colourWriteMode(), kWriteOn);
    EXPECT_EQ(rc.cullMode(), kCullOff);
    EXPECT_EQ(rc.blendMode(), kBlendOpaque);
    EXPECT_EQ(rc.lightingMode(), kLightingOff);
    GLint value = 0;
    gl.GetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LEQUAL);
    gl.GetIntegerv(GL_DEPTH_WRITEMASK, &value);
    EXPECT_EQ(value, GL_TRUE);
    EXPECT_FALSE(gl.IsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(gl.IsEnabled(GL_BLEND));
    EXPECT_FALSE(gl.IsEnabled(GL_LIGHTING));
}

TEST_F(RenderContextMesaTest, FogColourSelection) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    // With alpha in the top byte, the scene colour unpacks to grey 0.5 with alpha 0; the two
    // geometry colours differ in every channel.
    const uint32_t scene = 0x00808080;
    const uint32_t red = 0xFF800000;
    const uint32_t blue = 0x400000C0;
    const std::vector<float> black = {0, 0, 0, 0};

    // The first scene colour reaches GL although the scene colour counts as selected from the start.
    rc.setFog(kFogByDepth, 1.0f, 500.0f, scene);
    EXPECT_EQ(fogColour(), floatsOf(scene));
    // A second geometry colour replaces the first.
    rc.setGeometryFogColour(red);
    rc.setGeometryFogColour(blue);
    EXPECT_EQ(fogColour(), floatsOf(blue));
    // Additive blending turns fog black and translucent blending restores the geometry colour.
    rc.setBlendMode(kBlendAdditive);
    EXPECT_EQ(fogColour(), black);
    rc.setBlendMode(kBlendTranslucent);
    EXPECT_EQ(fogColour(), floatsOf(blue));
    // A colour asked for while additive blending is on is the one restored after.
    rc.setBlendMode(kBlendAdditive);
    rc.setFogColour(scene);
    EXPECT_EQ(fogColour(), black);
    rc.setBlendMode(kBlendOpaque);
    EXPECT_EQ(fogColour(), floatsOf(scene));
    // After setFogColour and a return to opaque blending, selectedFogColour() reads 0 while the
    // scene colour is back in GL.
    EXPECT_EQ(rc.selectedFogColour(), 0);

    // setFog's range of 1 to 500 must reach GL_FOG_START and GL_FOG_END, and fog must be on.
    GLfloat range[2];
    gl.GetFloatv(GL_FOG_START, &range[0]);
    gl.GetFloatv(GL_FOG_END, &range[1]);
    EXPECT_EQ(range[0], 1.0f);
    EXPECT_EQ(range[1], 500.0f);
    EXPECT_TRUE(gl.IsEnabled(GL_FOG));
}

TEST_F(RenderContextMesaTest, PackedColourBytesAreDividedBy256) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    rc.clearColour(0xFFFFFFFF);
    GLfloat clear[4];
    gl.GetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    // Each byte is divided by 256, not 255, so 0xFF reads back as 0.99609375, not 1.
    for (float c : clear) EXPECT_EQ(c, 0.99609375f);
}

TEST_F(RenderContextMesaTest, ClearsAndATriangleDrawnAndReadBack) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    // Identity projection and modelview matrices make the vertices clip coordinates, so the
    // triangle covers exactly the lower-left half of the 64 × 64 frame.
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    rc.clearColour(0x00204060);
    rc.clearDepth();
    rc.clearStencil(0);
    const float red[4] = {1, 0, 0, 1};
    rc.setColour(red);
    // Counter-clockwise, so it survives back-face culling: the lower-left half of the screen.
    const float p0[3] = {-1, -1, 0};
    const float p1[3] = {1, -1, 0};
    const float p2[3] = {-1, 1, 0};
    rc.drawTriangle(p0, p1, p2);
    rc.finish();
    // Pixel (4, 4) lies inside the triangle and reads as opaque red; pixel (60, 60) lies outside
    // it and keeps the clear colour.
    EXPECT_EQ(ctx.readPixel(4, 4), 0xFFFF0000u);
    const uint32_t background = ctx.readPixel(60, 60) & 0x00FFFFFF;
    // Each channel may be off by 1 from the clear colour, because bytes are converted through
    // floats.
    EXPECT_NEAR(static_cast<int>((background >> 16) & 0xFF), 0x20, 1);
    EXPECT_NEAR(static_cast<int>((background >> 8) & 0xFF), 0x40, 1);
    EXPECT_NEAR(static_cast<int>(background & 0xFF), 0x60, 1);

    // The same triangle clockwise is culled.
    rc.clearColour(0);
    rc.drawTriangle(p0, p2, p1);
    EXPECT_EQ(ctx.readPixel(4, 4) & 0x00FFFFFF, 0u);
}

TEST_F(RenderContextMesaTest, DisplayListsReplayTheirDrawing) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();  // GL's own axes rather than the engine's flipped ones
    rc.setCullMode(kCullOff);
    // A list name of 0 would mean that no list was created.
    const unsigned list = rc.genLists(1);
    ASSERT_NE(list, 0u);
    rc.beginList(list);
    const float green[4] = {0, 1, 0, 1};
    rc.setColour(green);
    const float p0[3] = {-1, -1, 0};
    const float p1[3] = {1, -1, 0};
    const float p2[3] = {-1, 1, 0};
    rc.drawTriangle(p0, p1, p2);
    rc.endList();
    // The frame is cleared after endList, so the green found at pixel (4, 4) afterwards can only
    // come from callList replaying the recorded drawing.
    rc.clearColour(0);
    rc.clearDepth();
    EXPECT_EQ(ctx.readPixel(4, 4) & 0x00FFFFFF, 0u);
    rc.callList(list);
    EXPECT_EQ(ctx.readPixel(4, 4), 0xFF00FF00u);
    rc.deleteLists(list, 1);
    // No GL error after deleting the list means that every list call above was accepted.
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderContextMesaTest, ScreenshotIsABottomUpBmpOfTheFrame) {
    HV_REQUIRE_GL(ctx);
    // 30 pixels × 3 bytes = 90 bytes per row, which is padded to the next multiple of 4, 92; that
    // is the stride below.
    const int w = 30;  // rows of 90 bytes need padding
    const int h = 20;
    RenderContext rc(w, h, 8);
    gl.Viewport(0, 0, w, h);
    gl.DrawBuffer(GL_FRONT);
    rc.clearColour(0x00102030);
    gl.Enable(GL_SCISSOR_TEST);
    // GL rows count from the bottom, so this scissor covers rows 15 to 19, the top five rows of
    // the 20-row frame.
    gl.Scissor(0, h - 5, w, 5);  // the top 5 rows
    rc.clearColour(0x00F0E0D0);
    gl.Disable(GL_SCISSOR_TEST);
    gl.DrawBuffer(GL_BACK);
    rc.finish();

    const std::string name = ::testing::TempDir() + "shot.bmp";
    ASSERT_TRUE(rc.saveScreenshot(name.c_str()));
    std::ifstream in(name, std::ios::binary);
    const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t stride = 92;
    // A 54-byte header plus 20 rows of 92 bytes gives 1894 bytes.
    ASSERT_EQ(file.size(), 54 + stride * h);
    // Reads a little-endian 32-bit field. Width is at byte 18, height at 22, and the 16-bit
    // bits-per-pixel field at 28 is checked by its low byte alone.
    auto le32 = [&](size_t at) { return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24; };
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(le32(18), w);
    EXPECT_EQ(le32(22), h);  // positive: bottom-up rows
    EXPECT_EQ(file[28], 24);
    auto pixel = [&](int x, int yFromBottom) {
        // Rows are stored bottom first, with bytes in blue, green, red order. For example, pixel
        // (0, 15) starts at 54 + 92 × 15 = 1434.
        const size_t at = 54 + stride * static_cast<size_t>(yFromBottom) + 3 * static_cast<size_t>(x);
        return static_cast<uint32_t>(file[at + 2] << 16 | file[at + 1] << 8 | file[at]);
    };
    // Compares the three low bytes, allowing a difference of 1 in each channel.
    auto near = [](uint32_t a, uint32_t b) {
        for (int s = 0; s < 24; s += 8) {
            if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > 1) return false;
        }
        return true;
    };
    EXPECT_PRED2(near, pixel(0, 0), 0x102030u);
    // Row 14 is the highest row below the scissored band, so it keeps the first colour; rows 15
    // and up hold the second.
    EXPECT_PRED2(near, pixel(w - 1, h - 6), 0x102030u);
    EXPECT_PRED2(near, pixel(0, h - 5), 0xF0E0D0u);
    EXPECT_PRED2(near, pixel(w - 1, h - 1), 0xF0E0D0u);
    GLint rowLength = -1;
    gl.GetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
    // The screenshot must leave GL_PACK_ROW_LENGTH at 0 after reading the frame.
    EXPECT_EQ(rowLength, 0);
    std::remove(name.c_str());
}

TEST_F(RenderContextMesaTest, ScreenshotToAnUnwritablePathFailsWithALogLine) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(8, 8, 0);
    // The write fails because the directory does not exist; saveScreenshot returns false and logs
    // a line.
    EXPECT_FALSE(rc.saveScreenshot("/nonexistent-directory/shot.bmp"));
    EXPECT_TRUE(log.contains("Cannot write the screenshot"));
}

}  // namespace

TEST_F(RenderContextCallsTest, BoundingBoxDrawsItsTwelveEdgesInWhite) {
    RenderContext rc(64, 64, 8);
    BoundingBox box;
    // The box spans (-1, -2, -3) to (1, 2, 3). makeCorners fills the corners that the edge tables
    // index.
    box.setMinimum(-1, -2, -3);
    box.setMaximum(1, 2, 3);
    box.makeCorners();
    Matrix4x3 modelView;
    modelView.setIdentity();
    // Depth off and back culling are requested before the clear. The checks below show that
    // drawing the box turns depth testing on with LEQUAL and turns culling off.
    rc.setRenderState(kDepthOff, kWriteOff, kWriteOff, kCullBack, kBlendOpaque);
    rec.clear();
    rc.drawBoundingBox(box, modelView);
    // Each edge is drawn as its own GL_LINES begin, giving 12 begins and 24 vertices in the order
    // of kEdgeStart and kEdgeEnd.
    EXPECT_EQ(rec.callsStartingWith(fmt("glBegin", GL_LINES)).size(), 12u);
    const auto vertices = rec.callsStartingWith("glVertex3f(");
    ASSERT_EQ(vertices.size(), 24u);
    for (int e = 0; e < BoundingBox::kEdgeCount; ++e) {
        const Vector3& a = box.corner(BoundingBox::kEdgeStart[e]);
        const Vector3& b = box.corner(BoundingBox::kEdgeEnd[e]);
        EXPECT_EQ(vertices[2 * e], fmt("glVertex3f", a.x, a.y, a.z)) << e;
        EXPECT_EQ(vertices[2 * e + 1], fmt("glVertex3f", b.x, b.y, b.z)) << e;
    }
    EXPECT_TRUE(rec.contains(fmt("glEnable", GL_DEPTH_TEST)));
    EXPECT_TRUE(rec.contains(fmt("glDepthFunc", GL_LEQUAL)));
    EXPECT_TRUE(rec.contains(fmt("glDisable", GL_CULL_FACE)));
    // The colour is set once for all 12 edges.
    EXPECT_EQ(rec.callsStartingWith("glColor4fv(").size(), 1u);
}
