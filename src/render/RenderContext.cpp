/*
 * Wraps the GL fixed-function state behind setters that cache the last value and call GL only when
 * recordChange, given whether the value differs, lets them go on. A value outside a setter's known
 * modes is still cached, but nothing is sent to GL for it. Blend mode and fog colour are tied
 * together: additive blending keeps the fog black and remembers which ordinary colour to restore.
 * The constructor clamps the screen size and allocates a depth copy before it sets the initial GL
 * state. The draw helpers use index arrays or immediate mode, and screenshots are read back row by
 * row and written as BMP.
 */
#include "render/RenderContext.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "core/ErrorLog.h"
#include "motion/BoundingBox.h"
#include "motion/Matrix4x3.h"
#include "render/PictureWriter.h"
#include "gl/GlApi.h"

namespace {

void packedToFloats(uint32_t colour, float out[4]) {
    out[0] = static_cast<float>((colour >> 16) & 0xFF) / 256.0f;
    out[1] = static_cast<float>((colour >> 8) & 0xFF) / 256.0f;
    out[2] = static_cast<float>(colour & 0xFF) / 256.0f;
    out[3] = static_cast<float>((colour >> 24) & 0xFF) / 256.0f;
}

// Keeps each side in 1..kMaxScreenSize, which also keeps the aspect-ratio division from dividing
// by zero, and warns whenever the value is changed.
int clampScreenSize(int value, const char* what) {
    const int clamped = std::clamp(value, 1, RenderContext::kMaxScreenSize);
    if (clamped != value) {
        logWarning(g_errorLog, "Render context %s %d is out of range; using %d", what, value, clamped);
    }
    return clamped;
}

// What each blend mode switches: alpha test, blending and the blend function.
struct BlendState {
    bool alphaTest;
    bool blend;
    GLenum source;
    GLenum destination;
};
// Indexed by blend mode. Entry 0 is never applied: it only serves as the previous mode when that
// mode is unknown, and then every setting is sent anyway.
constexpr BlendState kBlendStates[5] = {
    {false, false, GL_ONE, GL_ZERO},
    {false, false, GL_ONE, GL_ZERO},                            // 1 opaque
    {true, false, GL_ONE, GL_ZERO},                             // 2 alpha-tested
    {false, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},        // 3 translucent
    {false, true, GL_ONE, GL_ONE},                              // 4 additive
};

// Clears the GL error flags (a driver may hold several) so the next check
// sees only the call after it.
void drainGlErrors() {
    // Bounded at 16 reads, so the loop ends even if GetError keeps reporting errors.
    for (int i = 0; i < 16; ++i) {
        if (gl.GetError() == GL_NO_ERROR) return;
    }
}

bool isBlendMode(int mode) { return mode >= kBlendOpaque && mode <= kBlendAdditive; }

void setCapability(GLenum cap, bool on) {
    if (on) gl.Enable(cap);
    else gl.Disable(cap);
}

}  // namespace

// aspectRatio reads the clamped sizes. This works only because members are initialised in
// declaration order and the sizes are declared before it.
RenderContext::RenderContext(int width, int height, int stencilBits, const RenderOptions& options)
    : renderOptions(options),
      screenWidth(clampScreenSize(width, "width")),
      screenHeight(clampScreenSize(height, "height")),
      stencil(stencilBits > 0 ? stencilBits : 0),
      aspectRatio(static_cast<float>(screenWidth) / static_cast<float>(screenHeight)) {
    // nothrow: if the allocation fails, depthCopy is left null and only a warning is logged.
    depthCopy.reset(new (std::nothrow) float[static_cast<size_t>(screenWidth) * static_cast<size_t>(screenHeight)]);
    if (!depthCopy) {
        logWarning(g_errorLog, "No memory for a %d x %d depth copy; depth is read per point", screenWidth,
                   screenHeight);
    }
    detectExtensions();
    setInitialState();
    initialiseSurfaceState();
    setModelView(0, nullptr);
    setModelView(1, nullptr);
}

// The arrays are unlocked and the vertex buffers released before the vertex array range is
// disabled and its memory freed, so GL no longer uses that memory when it is freed.
RenderContext::~RenderContext() {
    if (arraysLocked) gl.UnlockArraysEXT();
    vertexBuffers.clear();
    if (rangeEnabled) gl.Disable(GL_VERTEX_ARRAY_RANGE_NV);
    if (rangeBase && gl.FreeMemoryNV) gl.FreeMemoryNV(rangeBase);
}

// --- State setters ----------------------------------------------------------

void RenderContext::setDepthMode(DepthMode mode) {
    // wasOn comes from the previous cached mode, so glEnable is sent only when coming from off or
    // from an unknown value. kFunctions is indexed by mode and holds zeros below kDepthLess.
    if (!recordChange(mode != depthModeCache)) return;
    static constexpr GLenum kFunctions[] = {0, 0, GL_LESS, GL_LEQUAL, GL_EQUAL, GL_GEQUAL, GL_GREATER};
    const bool wasOn = depthModeCache >= kDepthLess && depthModeCache <= kDepthGreater;
    depthModeCache = mode;
    if (mode == kDepthOff) {
        gl.Disable(GL_DEPTH_TEST);
    } else if (mode >= kDepthLess && mode <= kDepthGreater) {
        if (!wasOn) gl.Enable(GL_DEPTH_TEST);
        gl.DepthFunc(kFunctions[mode]);
    }
}

void RenderContext::setDepthWrite(WriteMode mode) {
    if (!recordChange(mode != depthWriteCache)) return;
    depthWriteCache = mode;
    // Write modes other than off and on only update the cache.
    if (mode == kWriteOff || mode == kWriteOn) gl.DepthMask(mode == kWriteOn ? GL_TRUE : GL_FALSE);
}

void RenderContext::setColourWrite(WriteMode mode) {
    if (!recordChange(mode != colourWriteCache)) return;
    colourWriteCache = mode;
    if (mode == kWriteOff || mode == kWriteOn) {
        const GLboolean on = mode == kWriteOn ? GL_TRUE : GL_FALSE;
        gl.ColorMask(on, on, on, on);
    }
}

void RenderContext::setCullMode(CullMode mode) {
    if (!recordChange(mode != cullModeCache)) return;
    // As with depth: GL_CULL_FACE is enabled only when the previous mode was not a culling mode,
    // and the face is sent on every change.
    const bool wasOn = cullModeCache == kCullBack || cullModeCache == kCullFront;
    cullModeCache = mode;
    if (mode == kCullOff) {
        gl.Disable(GL_CULL_FACE);
    } else if (mode == kCullBack || mode == kCullFront) {
        if (!wasOn) gl.Enable(GL_CULL_FACE);
        gl.CullFace(mode == kCullBack ? GL_BACK : GL_FRONT);
    }
}

void RenderContext::setBlendMode(BlendMode mode) {
    // previous is read before the cache is overwritten, so only the differences from it are sent.
    // An unknown previous value makes every capability go out.
    if (!recordChange(mode != blendModeCache)) return;
    const int previous = blendModeCache;
    blendModeCache = mode;
    if (!isBlendMode(mode)) return;
    const BlendState& to = kBlendStates[mode];
    // With a known previous mode only the differences are sent.
    const bool known = isBlendMode(previous);
    const BlendState& from = kBlendStates[known ? previous : 0];
    if (!known || from.alphaTest != to.alphaTest) setCapability(GL_ALPHA_TEST, to.alphaTest);
    if (!known || from.blend != to.blend) setCapability(GL_BLEND, to.blend);
    // blendFuncSent is tracked apart from the mode. Going translucent, then opaque, then
    // translucent again sends BlendFunc only the first time, because opaque never changes it.
    if (to.blend && blendFuncSent != mode) {
        gl.BlendFunc(to.source, to.destination);
        blendFuncSent = mode;
    }
    // Additive blending forces black fog. Any other mode forces back the last ordinary colour,
    // even if that colour was asked for while additive was on.
    if (mode == kBlendAdditive) selectFogColour(2, 0);
    else selectFogColour(fogLastOrdinary, 1);
}

void RenderContext::setStencilTest(StencilTestMode mode) {
    if (!recordChange(mode != stencilTestCache)) return;
    stencilTestCache = mode;
    if (mode == kStencilTestOff || mode == kStencilTestOn) setCapability(GL_STENCIL_TEST, mode == kStencilTestOn);
}

void RenderContext::setStencilFunc(StencilFunction function, int reference, int mask) {
    if (!recordChange(function != stencilFuncCache || reference != stencilRefCache || mask != stencilMaskCache)) {
        return;
    }
    stencilFuncCache = function;
    stencilRefCache = reference;
    stencilMaskCache = mask;
    // Indexed by function; entry 0 is never sent. A function outside the range updates all three
    // caches without a GL call.
    static constexpr GLenum kFunctions[] = {0, GL_ALWAYS, GL_EQUAL, GL_NOTEQUAL, GL_GREATER, GL_LESS};
    if (function >= kStencilAlways && function <= kStencilLess) {
        gl.StencilFunc(kFunctions[function], reference, static_cast<GLuint>(mask));
    }
}

void RenderContext::setStencilOp(StencilOperation fail, StencilOperation depthFail, StencilOperation pass) {
    if (!recordChange(fail != stencilOpCache[0] || depthFail != stencilOpCache[1] || pass != stencilOpCache[2])) {
        return;
    }
    stencilOpCache[0] = fail;
    stencilOpCache[1] = depthFail;
    stencilOpCache[2] = pass;
    // kOps is indexed by the operation value. If any of the three is out of range, nothing is
    // sent, though the caches are already updated.
    static constexpr GLenum kOps[] = {GL_ZERO, GL_KEEP, GL_REPLACE, GL_INCR, GL_DECR};
    auto valid = [](StencilOperation op) { return op >= kStencilZero && op <= kStencilDecrement; };
    if (valid(fail) && valid(depthFail) && valid(pass)) gl.StencilOp(kOps[fail], kOps[depthFail], kOps[pass]);
}

void RenderContext::setLighting(LightingMode mode) {
    // Wireframe forces lighting off before the comparison, so the cache holds what GL was actually
    // given.
    if (renderOptions.wireframe) mode = kLightingOff;
    if (!recordChange(mode != lightingCache)) return;
    lightingCache = mode;
    if (mode == kLightingOff || mode == kLightingOn) setCapability(GL_LIGHTING, mode == kLightingOn);
}

void RenderContext::setPnTriangles(int level) {
    // Without the extension nothing is cached either, so pnLevelCache keeps its old value.
    if (!caps.pnTriangles) return;
    // GL starts with PN triangles off, which every level <= 0 means.
    const int previous = pnLevelCache;
    // A positive level counts as a change when it differs; a level ≤ 0 counts only when the
    // previous one was positive. For example, -1 then 0 is no change, but the cache still becomes
    // 0. 3 then 5 is a change, and only the tessellation level is sent.
    if (!recordChange(level > 0 ? level != previous : previous > 0)) {
        pnLevelCache = level;
        return;
    }
    pnLevelCache = level;
    if (level <= 0) {
        gl.Disable(GL_PN_TRIANGLES_ATI);
        return;
    }
    // The point and normal modes are set only when switching on from off.
    if (previous <= 0) {
        gl.Enable(GL_PN_TRIANGLES_ATI);
        gl.PNTrianglesiATI(GL_PN_TRIANGLES_POINT_MODE_ATI, GL_PN_TRIANGLES_POINT_MODE_CUBIC_ATI);
        gl.PNTrianglesiATI(GL_PN_TRIANGLES_NORMAL_MODE_ATI, GL_PN_TRIANGLES_NORMAL_MODE_QUADRATIC_ATI);
    }
    gl.PNTrianglesiATI(GL_PN_TRIANGLES_TESSELATION_LEVEL_ATI, level);
}

void RenderContext::setRenderState(DepthMode depth, WriteMode depthWrite, WriteMode colourWrite, CullMode cull,
                                   BlendMode blend) {
    // Wireframe overrides all five states, so any requested blending or culling is ignored.
    if (renderOptions.wireframe) {
        depth = kDepthLessEqual;
        depthWrite = kWriteOn;
        colourWrite = kWriteOn;
        cull = kCullOff;
        blend = kBlendOpaque;
    }
    setDepthMode(depth);
    setDepthWrite(depthWrite);
    setColourWrite(colourWrite);
    setCullMode(cull);
    setBlendMode(blend);
}

// --- Fog --------------------------------------------------------------------

void RenderContext::setFog(FogMode mode, float start, float end, uint32_t colour) {
    // The colour goes through selectFogColour, so it is held back while additive blending keeps
    // the fog black.
    setFogColour(colour);
    setFogRange(start, end);
    setFogMode(mode);
}

void RenderContext::setFogColour(uint32_t colour) {
    sceneFogColour = colour;
    selectFogColour(0, 0);
}

void RenderContext::setGeometryFogColour(uint32_t colour) {
    geometryFogColour = colour;
    selectFogColour(1, 0);
}

void RenderContext::setFogMode(FogMode mode) {
    if (!recordChange(mode != fogModeCache)) return;
    const bool wasOn = fogModeCache == kFogByDepth || fogModeCache == kFogByCoordinates;
    fogModeCache = mode;
    if (mode == kFogOff) {
        gl.Disable(GL_FOG);
    } else if (mode == kFogByDepth || mode == kFogByCoordinates) {
        if (!wasOn) gl.Enable(GL_FOG);
        if (caps.fogCoord) {
            gl.Fogi(GL_FOG_COORDINATE_SOURCE_EXT, mode == kFogByDepth ? GL_FRAGMENT_DEPTH_EXT : GL_FOG_COORDINATE_EXT);
        }
    }
}

void RenderContext::setFogRange(float start, float end) {
    if (!recordChange(start != fogStartSent || end != fogEndSent)) return;
    fogStartSent = start;
    fogEndSent = end;
    gl.Fogf(GL_FOG_START, start);
    gl.Fogf(GL_FOG_END, end);
}

// Any value other than 0 or 1 means black.
uint32_t RenderContext::fogColourWord(int which) const {
    if (which == 0) return sceneFogColour;
    if (which == 1) return geometryFogColour;
    return 0;
}

// While additive blending is on the fog colour stays black, so fogged
// additive surfaces fade out instead of adding fog colour. A scene or
// geometry colour asked for meanwhile is remembered and restored after.
void RenderContext::selectFogColour(int which, int force) {
    // While additive blending has black fog selected, an unforced request for the scene colour (0)
    // or geometry colour (1) is only recorded in fogLastOrdinary. For example, setFogColour(c)
    // during additive blending sends nothing, and the later switch to opaque sends c.
    const bool ordinary = which == 0 || which == 1;
    if (blendModeCache == kBlendAdditive && fogSelected == 2 && !force) {
        if (ordinary) fogLastOrdinary = which;
        return;
    }
    // A forced call still stops here when the same colour is already in GL, so leaving additive
    // blending costs no call when the fog never changed.
    if (which == fogSelected && (!ordinary || fogColourWord(which) == fogColourSent)) return;
    fogSelected = which;
    // Black fog gets alpha 0. For an ordinary colour, packedToFloats overwrites all four values
    // with the word's own channels.
    float rgba[4] = {0.0f, 0.0f, 0.0f, which == 2 ? 0.0f : 1.0f};
    if (ordinary) {
        fogLastOrdinary = which;
        fogColourSent = fogColourWord(which);
        packedToFloats(fogColourSent, rgba);
    }
    gl.Fogfv(GL_FOG_COLOR, rgba);
}

// --- Clears, colour, draws --------------------------------------------------

void RenderContext::clearColour(uint32_t colour) {
    float rgba[4];
    packedToFloats(colour, rgba);
    gl.ClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    gl.Clear(GL_COLOR_BUFFER_BIT);
}

void RenderContext::clearDepth() {
    // glClear writes depth only where the depth mask allows, so writing is switched on for the
    // clear and the cached mode is restored after it.
    const WriteMode kept = depthWriteCache;
    setDepthWrite(kWriteOn);
    gl.Clear(GL_DEPTH_BUFFER_BIT);
    setDepthWrite(kept);
}

void RenderContext::clearStencil(int value) {
    // A context without stencil bits has no stencil buffer to clear.
    if (stencil <= 0) return;
    gl.ClearStencil(value);
    gl.Clear(GL_STENCIL_BUFFER_BIT);
}

void RenderContext::setColour(const float rgba[4]) { gl.Color4fv(rgba); }

void RenderContext::drawTriangles(const uint32_t* indices, int count) {
    gl.DrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, indices);
}

void RenderContext::drawStrip(const uint32_t* indices, int count) {
    gl.DrawElements(GL_TRIANGLE_STRIP, count, GL_UNSIGNED_INT, indices);
}

// The arguments are count, then first, the reverse of glDrawArrays.
void RenderContext::drawStripArray(int count, int first) { gl.DrawArrays(GL_TRIANGLE_STRIP, first, count); }

void RenderContext::drawLine(const float a[3], const float b[3]) {
    gl.Begin(GL_LINES);
    gl.Vertex3f(a[0], a[1], a[2]);
    gl.Vertex3f(b[0], b[1], b[2]);
    gl.End();
}

void RenderContext::drawBoundingBox(const BoundingBox& box, const Matrix4x3& modelView) {
    // 255/256, the value packedToFloats gives for a full channel.
    static const float kWhite[4] = {0.99609375f, 0.99609375f, 0.99609375f, 0.99609375f};
    // Fixed state for lines: depth tested and written, no culling, opaque, and both texture units
    // given null.
    setRenderState(kDepthLessEqual, kWriteOn, kWriteOn, kCullOff, kBlendOpaque);
    bindTexture(0, nullptr, 0);
    bindTexture(1, nullptr, 0);
    setColour(kWhite);
    setModelView(0, &modelView);
    for (int e = 0; e < BoundingBox::kEdgeCount; ++e) {
        const Vector3& a = box.corner(BoundingBox::kEdgeStart[e]);
        const Vector3& b = box.corner(BoundingBox::kEdgeEnd[e]);
        const float from[3] = {a.x, a.y, a.z};
        const float to[3] = {b.x, b.y, b.z};
        drawLine(from, to);
    }
}

void RenderContext::drawTriangle(const float p0[3], const float p1[3], const float p2[3]) {
    gl.Begin(GL_TRIANGLES);
    gl.Vertex3f(p0[0], p0[1], p0[2]);
    gl.Vertex3f(p1[0], p1[1], p1[2]);
    gl.Vertex3f(p2[0], p2[1], p2[2]);
    gl.End();
}

void RenderContext::drawAxes(float size) {
    // 32 points 2*pi/31 apart: each strip closes on itself.
    constexpr int kPoints = 32;
    // 32 points 2π/31 apart put point 31 at 2π, back on point 0.
    const float step = 2.0f * 3.14159265358979f / static_cast<float>(kPoints - 1);
    gl.Color3f(1.0f, 1.0f, 1.0f);
    for (int plane = 0; plane < 3; ++plane) {
        gl.Begin(GL_LINE_STRIP);
        for (int i = 0; i < kPoints; ++i) {
            const float s = std::sin(step * static_cast<float>(i)) * size;
            const float c = std::cos(step * static_cast<float>(i)) * size;
            if (plane == 0) gl.Vertex3f(s, c, 0.0f);
            else if (plane == 1) gl.Vertex3f(s, 0.0f, c);
            else gl.Vertex3f(0.0f, s, c);
        }
        gl.End();
    }
    // Red, green and blue axes along x, y and z, each of length size.
    gl.Begin(GL_LINES);
    gl.Color3f(1.0f, 0.0f, 0.0f);
    gl.Vertex3f(0.0f, 0.0f, 0.0f);
    gl.Vertex3f(size, 0.0f, 0.0f);
    gl.Color3f(0.0f, 1.0f, 0.0f);
    gl.Vertex3f(0.0f, 0.0f, 0.0f);
    gl.Vertex3f(0.0f, size, 0.0f);
    gl.Color3f(0.0f, 0.0f, 1.0f);
    gl.Vertex3f(0.0f, 0.0f, 0.0f);
    gl.Vertex3f(0.0f, 0.0f, size);
    gl.End();
}

unsigned RenderContext::genLists(int count) { return gl.GenLists(count); }

void RenderContext::deleteLists(unsigned first, int count) { gl.DeleteLists(first, count); }

void RenderContext::beginList(unsigned id) { gl.NewList(id, GL_COMPILE); }

void RenderContext::endList() { gl.EndList(); }

void RenderContext::callList(unsigned id) { gl.CallList(id); }

void RenderContext::finish() {
    gl.Flush();
    gl.Finish();
}

void RenderContext::readFrame(uint32_t* pixels) const {
    // pixels must hold screenWidth × screenHeight words. Rows come bottom row first, as GL stores
    // them.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.ReadPixels(0, 0, screenWidth, screenHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

bool RenderContext::saveScreenshot(const char* fileName) {
    const size_t rowWords = static_cast<size_t>(screenWidth);
    // Plain new, which throws if the memory cannot be allocated.
    std::unique_ptr<uint32_t[]> pixels(new uint32_t[rowWords * static_cast<size_t>(screenHeight)]);
    // A double-buffered surface may have no readable front buffer (offscreen
    // or composited window systems): then the back buffer is read.
    drainGlErrors();
    // The flags were drained first, so an error here can only come from selecting the front
    // buffer.
    gl.ReadBuffer(GL_FRONT);
    if (gl.GetError() != GL_NO_ERROR) gl.ReadBuffer(GL_BACK);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_PACK_ROW_LENGTH, screenWidth);
    // GL counts rows from the bottom, so each is read into its top-down place: with height 600,
    // row 0 takes GL row 599. ROW_LENGTH and the back buffer are restored afterwards.
    for (int row = 0; row < screenHeight; ++row) {
        gl.ReadPixels(0, screenHeight - 1 - row, screenWidth, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                      pixels.get() + rowWords * static_cast<size_t>(row));
    }
    gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    gl.ReadBuffer(GL_BACK);
    // Order 1, since GL_RGBA puts red first in memory, which order 1 reads as the low byte on a
    // little-endian machine.
    if (!writeBmp(fileName, pixels.get(), screenWidth, screenHeight, 1)) {
        logError(g_errorLog, "Cannot write the screenshot %s", fileName ? fileName : "(null)");
        return false;
    }
    return true;
}
