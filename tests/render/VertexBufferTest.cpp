// Vertex buffers: mode choice and fallbacks, layout, fill and update, array
// set-up, with the recording GL table for the paths Mesa lacks (range memory,
// ATI object buffers, vertex weighting) and drawing on Mesa.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/RenderContext.h"
#include "gl/GlRecorder.h"
#include "support/GlTestContext.h"
#include "support/LogCapture.h"

namespace {

// Building expected strings through the recorder's own formatter keeps each comparison independent
// of how arguments and enums are printed.
std::string fmt(const char* name, auto... args) { return GlRecorder::format(name, args...); }

// It stands in expected calls wherever the real argument is a client array address, which changes
// from run to run.
const void* kSome = "";  // any non-null pointer: the recorder prints "ptr"

// The backing vectors are members, so the arrays handed to a buffer stay alive for the whole test.
class VertexBufferFixture : public ::testing::Test {
protected:
    // The positions and colours of `count` vertices.
    VertexArrays arraysOf(int count) {
        // Each call overwrites the previous contents, so a VertexArrays from an earlier call must
        // be used before the next one; count 4 gives 12 position floats and 16 colour floats.
        positions.assign(static_cast<size_t>(count) * 3, 0.5f);
        colours.assign(static_cast<size_t>(count) * 4, 0.25f);
        VertexArrays a;
        a.positions = positions.data();
        a.colours = colours.data();
        return a;
    }

    // Tests change these before constructing a RenderContext, since the loop below builds a fresh
    // context after each change.
    RenderOptions options;  // the contexts' options; client arrays unless a test says otherwise
    // Tests check this for the refusal, fallback and cut-short messages the context logs.
    LogCapture log;
    std::vector<float> positions;
    std::vector<float> colours;
};

class VertexBufferTest : public VertexBufferFixture {
protected:
    // Tests clear it just before the step under test so only that step's calls are compared.
    GlRecorder rec;
};

TEST_F(VertexBufferTest, ModeFollowsOptionsAndExtensions) {
    // The expected modes show the fallbacks: range memory (3) needs both GL_NV_vertex_array_range
    // and GL_NV_fence plus memory, object buffers (2) win over range memory, and a failed buffer
    // path drops to compiled arrays (1) if requested, else client arrays (0).
    struct Case {
        bool compiledArrays;
        bool vertexBuffers;
        const char* extensions;
        int rangeMemory;
        int mode;
    };
    const char* all = "GL_EXT_compiled_vertex_array GL_NV_vertex_array_range GL_NV_fence GL_ATI_vertex_array_object";
    const Case cases[] = {
        {false, false, all, RenderContext::kRangeMemoryBytes, 0},
        {true, false, all, RenderContext::kRangeMemoryBytes, 1},
        {true, false, "", 0, 0},                                    // compiled arrays missing
        {true, true, all, RenderContext::kRangeMemoryBytes, 2},     // object buffers win over range memory
        {false, true, "GL_NV_vertex_array_range GL_NV_fence", RenderContext::kRangeMemoryBytes, 3},
        {false, true, "GL_NV_vertex_array_range", RenderContext::kRangeMemoryBytes, 0},  // no fences
        {true, true, "GL_EXT_compiled_vertex_array GL_NV_vertex_array_range GL_NV_fence", 0, 1},  // no memory
        {false, true, "GL_ATI_vertex_array_object", 0, 2},
    };
    // Each case gets a new context and buffer, so every buffer is index 0 and its mode comes only
    // from that case's options and extensions.
    for (const Case& c : cases) {
        options.compiledArrays = c.compiledArrays;
        options.vertexBuffers = c.vertexBuffers;
        rec.setExtensions(c.extensions);
        rec.setRangeMemory(c.rangeMemory);
        RenderContext rc(64, 64, 8, options);
        const int index = rc.createVertexBuffer(1, 4, arraysOf(4));
        ASSERT_EQ(index, 0);
        EXPECT_EQ(rc.vertexBuffer(index)->mode(), c.mode)
            << c.extensions << " compiled " << c.compiledArrays << " buffers " << c.vertexBuffers;
    }
}

TEST_F(VertexBufferTest, ArraysFollowEachOtherInTheirOrder) {
    RenderContext rc(64, 64, 8, options);
    std::vector<float> data(1000, 1.0f);
    VertexArrays a;
    a.positions = data.data();
    a.normals = data.data();
    a.fogCoordinates = data.data();
    a.textureSets[1] = data.data();
    const int index = rc.createVertexBuffer(0, 10, a);
    const VertexBuffer* b = rc.vertexBuffer(index);
    // Arrays are packed in kind order with offsets in floats: positions take 10 × 3 = 30 (0 to
    // 30), kind 3 takes 3 per vertex (30 to 60), fog 1 per vertex (60 to 70), texture set 1 two
    // per vertex (70 to 90); absent kinds are -1.
    const int expected[VertexBuffer::kArrayCount] = {0, -1, -1, 30, -1, 60, -1, 70, -1, -1};
    for (int kind = 0; kind < VertexBuffer::kArrayCount; ++kind) EXPECT_EQ(b->arrayOffset(kind), expected[kind]);
    // The 90 floats end to end give 360 bytes.
    EXPECT_EQ(b->byteSize(), 90u * sizeof(float));
    EXPECT_EQ(b->vertexCount(), 10);
}

TEST_F(VertexBufferTest, CompiledArraysAreLockedForTheVertexCountAfterThePointers) {
    options.compiledArrays = true;
    rec.setExtensions("GL_EXT_compiled_vertex_array");
    RenderContext rc(64, 64, 8, options);
    const int a = rc.createVertexBuffer(1, 12, arraysOf(12));
    const int b = rc.createVertexBuffer(1, 7, arraysOf(7));
    // Clearing after both buffers exist means the first use shows only pointer set-up and the
    // lock, with no unlock because nothing was locked yet.
    rec.clear();
    rc.useVertexBuffer(a);
    ASSERT_FALSE(rec.calls().empty());
    // The lock comes last, after every pointer, and spans vertices 0 to 11 of the 12 created.
    EXPECT_EQ(rec.calls().back(), fmt("glLockArraysEXT", 0, 12));
    EXPECT_TRUE(rec.callsStartingWith("glUnlockArraysEXT").empty());  // nothing was locked
    rec.clear();
    rc.useVertexBuffer(b);
    // Switching buffers unlocks the previous range first, then locks the new one's 7 vertices.
    EXPECT_EQ(rec.calls().front(), fmt("glUnlockArraysEXT"));
    EXPECT_EQ(rec.calls().back(), fmt("glLockArraysEXT", 0, 7));
}

TEST_F(VertexBufferTest, SameCleanBufferSetsThePointersOnce) {
    RenderContext rc(64, 64, 8, options);
    VertexArrays arrays = arraysOf(3);
    const int a = rc.createVertexBuffer(1, 3, arrays);
    const int b = rc.createVertexBuffer(1, 3, arrays);
    rec.clear();
    EXPECT_TRUE(rc.useVertexBuffer(a));
    EXPECT_TRUE(rc.useVertexBuffer(a));
    // Using the current, unchanged buffer again sets no pointers.
    EXPECT_EQ(rec.callsStartingWith("glVertexPointer").size(), 1u);
    // An update makes the buffer dirty, so the next use of it sets its pointers again.
    rc.updateVertexBuffer(a, 3, arrays);
    rc.useVertexBuffer(a);
    EXPECT_EQ(rec.callsStartingWith("glVertexPointer").size(), 2u);
    rc.useVertexBuffer(b);
    rc.useVertexBuffer(a);
    // Switching to b and back to a sets pointers for each, bringing the total from 2 to 4.
    EXPECT_EQ(rec.callsStartingWith("glVertexPointer").size(), 4u);
    EXPECT_EQ(rc.currentVertexBufferIndex(), a);
}

TEST_F(VertexBufferTest, ReleasedBufferIsNoneAndItsIndexIsReusedAndPointedAtAgain) {
    RenderContext rc(64, 64, 8, options);
    VertexArrays arrays = arraysOf(3);
    const int a = rc.createVertexBuffer(1, 3, arrays);
    const int b = rc.createVertexBuffer(1, 3, arrays);
    ASSERT_TRUE(rc.useVertexBuffer(a));
    // Releasing the current buffer also resets the current index to -1.
    rc.releaseVertexBuffer(a);
    // Repeated, negative and out-of-range releases are ignored, leaving b untouched.
    rc.releaseVertexBuffer(a);   // twice: ignored
    rc.releaseVertexBuffer(-1);  // none
    rc.releaseVertexBuffer(99);
    EXPECT_EQ(rc.vertexBuffer(a), nullptr);
    EXPECT_FALSE(rc.useVertexBuffer(a));
    EXPECT_EQ(rc.currentVertexBufferIndex(), -1);
    // The next buffer takes the freed index: the list does not grow, and the
    // new buffer is pointed at although its index was current before.
    rec.clear();
    const int c = rc.createVertexBuffer(1, 3, arrays);
    EXPECT_EQ(c, a);
    EXPECT_EQ(rc.vertexBufferCount(), 2);
    EXPECT_TRUE(rc.useVertexBuffer(c));
    // Exactly one pointer set-up shows the reused index was not treated as already current.
    EXPECT_EQ(rec.callsStartingWith("glVertexPointer").size(), 1u);
    EXPECT_NE(rc.vertexBuffer(b), nullptr);
}

TEST_F(VertexBufferTest, ArraysTheBufferLacksStayDisabledOnEveryUnit) {
    rec.setExtensions("GL_ARB_multitexture GL_EXT_secondary_color GL_EXT_fog_coord");
    rec.setInteger(GL_MAX_TEXTURE_UNITS_ARB, 4);
    RenderContext rc(64, 64, 8, options);
    VertexArrays arrays = arraysOf(3);
    arrays.textureSets[2] = positions.data();
    const int index = rc.createVertexBuffer(1, 3, arrays);
    rec.clear();
    rc.useVertexBuffer(index);
    // Every array is disabled before its pointer is set and enabled after it; arrays the buffer
    // lacks are only disabled; secondary colour and fog coordinates appear only because their
    // extensions are present; and each of the 4 reported units is selected in turn with
    // glClientActiveTextureARB, unit 2 taking 2-float texture coordinates.
    const std::vector<std::string> expected = {
        fmt("glDisableClientState", GL_VERTEX_ARRAY),
        fmt("glVertexPointer", 3, GL_FLOAT, 0, kSome),
        fmt("glEnableClientState", GL_VERTEX_ARRAY),
        fmt("glDisableClientState", GL_COLOR_ARRAY),
        fmt("glColorPointer", 4, GL_FLOAT, 0, kSome),
        fmt("glEnableClientState", GL_COLOR_ARRAY),
        fmt("glDisableClientState", GL_SECONDARY_COLOR_ARRAY_EXT),
        fmt("glDisableClientState", GL_NORMAL_ARRAY),
        fmt("glDisableClientState", GL_FOG_COORDINATE_ARRAY_EXT),
        fmt("glClientActiveTextureARB", GL_TEXTURE0_ARB),
        fmt("glDisableClientState", GL_TEXTURE_COORD_ARRAY),
        fmt("glClientActiveTextureARB", GL_TEXTURE1_ARB),
        fmt("glDisableClientState", GL_TEXTURE_COORD_ARRAY),
        fmt("glClientActiveTextureARB", GL_TEXTURE2_ARB),
        fmt("glDisableClientState", GL_TEXTURE_COORD_ARRAY),
        fmt("glTexCoordPointer", 2, GL_FLOAT, 0, kSome),
        fmt("glEnableClientState", GL_TEXTURE_COORD_ARRAY),
        fmt("glClientActiveTextureARB", GL_TEXTURE3_ARB),
        fmt("glDisableClientState", GL_TEXTURE_COORD_ARRAY),
    };
    EXPECT_EQ(rec.calls(), expected);
}

TEST_F(VertexBufferTest, VertexWeightsSwitchWeightingWithTheArray) {
    rec.setExtensions("GL_EXT_vertex_weighting");
    RenderContext rc(64, 64, 8, options);
    VertexArrays arrays = arraysOf(3);
    arrays.weights = positions.data();
    const int weighted = rc.createVertexBuffer(1, 3, arrays);
    const int plain = rc.createVertexBuffer(1, 3, arraysOf(3));
    rec.clear();
    rc.useVertexBuffer(weighted);
    // Weighting is turned off before the weight array is set up and back on after it, with one
    // float of weight per vertex.
    const std::vector<std::string> weighting = {
        fmt("glDisable", GL_VERTEX_WEIGHTING_EXT),
        fmt("glDisableClientState", GL_VERTEX_WEIGHT_ARRAY_EXT),
        fmt("glVertexWeightPointerEXT", 1, GL_FLOAT, 0, kSome),
        fmt("glEnableClientState", GL_VERTEX_WEIGHT_ARRAY_EXT),
        fmt("glEnable", GL_VERTEX_WEIGHTING_EXT),
    };
    const auto& calls = rec.calls();
    // std::search finds these calls as one unbroken run anywhere in the sequence, so other arrays'
    // calls may come before or after; joined() prints all calls on failure.
    auto at = std::search(calls.begin(), calls.end(), weighting.begin(), weighting.end());
    EXPECT_NE(at, calls.end()) << rec.joined();
    rec.clear();
    rc.useVertexBuffer(plain);
    // A buffer without weights switches weighting off and never back on.
    EXPECT_TRUE(rec.contains(fmt("glDisable", GL_VERTEX_WEIGHTING_EXT)));
    EXPECT_FALSE(rec.contains(fmt("glEnable", GL_VERTEX_WEIGHTING_EXT)));
}

TEST_F(VertexBufferTest, RangeMemoryRunsOutIntoClientArrays) {
    options.vertexBuffers = true;
    rec.setExtensions("GL_NV_vertex_array_range GL_NV_fence");
    rec.setRangeMemory(RenderContext::kRangeMemoryBytes);
    RenderContext rc(64, 64, 8, options);
    // Positions only: 12 bytes per vertex. 5 MB, then 4 MB (does not fit), then 3 MB (fits exactly).
    const int big = 5 * 1024 * 1024 / 12;
    std::vector<float> source(static_cast<size_t>(big) * 3, 2.0f);
    VertexArrays arrays;
    arrays.positions = source.data();
    const int a = rc.createVertexBuffer(0, big, arrays);
    const int b = rc.createVertexBuffer(0, 4 * 1024 * 1024 / 12, arrays);
    // This count is whatever range memory is left after a, so c fills it exactly.
    const int c = rc.createVertexBuffer(0, (RenderContext::kRangeMemoryBytes - big * 12) / 12, arrays);
    EXPECT_EQ(rc.vertexBuffer(a)->mode(), 3);
    // b does not fit in what a leaves, so it falls back to client arrays while c, created after
    // it, still gets range memory.
    EXPECT_EQ(rc.vertexBuffer(b)->mode(), 0);
    EXPECT_EQ(rc.vertexBuffer(c)->mode(), 3);
    const auto* base = reinterpret_cast<const unsigned char*>(rc.vertexBuffer(a)->data());
    // Range memory is handed out in order with no gap: c starts right after a's last byte.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(rc.vertexBuffer(c)->data()), base + big * 12);
    // The last float of a's copy equals the source value, showing the whole source was copied in.
    EXPECT_EQ(rc.vertexBuffer(a)->data()[big * 3 - 1], 2.0f);
    // b's fill goes to client memory, so only a and c flush.
    EXPECT_EQ(rec.callsStartingWith("glFlushVertexArrayRangeNV").size(), 2u);  // one per range fill

    // Only range buffers are drawn with the range on.
    rec.clear();
    rc.useVertexBuffer(a);
    EXPECT_TRUE(rec.callsStartingWith("glDisable(" + std::to_string(GL_VERTEX_ARRAY_RANGE_NV)).empty());
    rec.clear();
    rc.useVertexBuffer(b);
    // Leaving range memory for a client buffer turns the range off before anything else.
    EXPECT_EQ(rec.calls().front(), fmt("glDisable", GL_VERTEX_ARRAY_RANGE_NV));
    rec.clear();
    rc.useVertexBuffer(c);
    EXPECT_EQ(rec.calls().front(), fmt("glEnable", GL_VERTEX_ARRAY_RANGE_NV));
    rec.clear();
    rc.updateVertexBuffer(c, 1, arrays);
    // Updating a range buffer writes in place and needs only a flush, with no pointer or enable
    // calls.
    EXPECT_EQ(rec.calls(), std::vector<std::string>{fmt("glFlushVertexArrayRangeNV")});
}

TEST_F(VertexBufferTest, ObjectBuffersHoldACopyAndDynamicUpdatesReachThem) {
    options.vertexBuffers = true;
    rec.setExtensions("GL_ATI_vertex_array_object");
    RenderContext rc(64, 64, 8, options);
    VertexArrays arrays = arraysOf(5);
    rec.clear();
    // Buffers created with 1 (named dynamic here) have their updates sent to the object buffer;
    // those created with 0 (stat below) do not, as the single update call at the end shows.
    const int dynamic = rc.createVertexBuffer(1, 5, arrays);
    const int id = rc.vertexBuffer(dynamic)->objectBuffer();
    EXPECT_GT(id, 0);
    // The object buffer is sized 5 vertices × 7 floats (3 position + 4 colour) × 4 bytes = 140 and
    // created with GL_STATIC_ATI even for the dynamic buffer.
    EXPECT_EQ(rec.calls(), std::vector<std::string>{fmt("glNewObjectBufferATI", 5 * 7 * 4, kSome, GL_STATIC_ATI)});
    const int stat = rc.createVertexBuffer(0, 5, arrays);

    rec.clear();
    rc.useVertexBuffer(dynamic);
    // Each pointer is set to null and then bound to the object buffer at a byte offset: positions
    // at 0, colours after 5 × 3 × 4 = 60 bytes of positions.
    const std::vector<std::string> positionsSetUp = {
        fmt("glDisableClientState", GL_VERTEX_ARRAY),
        fmt("glVertexPointer", 3, GL_FLOAT, 0, static_cast<const void*>(nullptr)),
        fmt("glArrayObjectATI", GL_VERTEX_ARRAY, 3, GL_FLOAT, 0, id, 0),
        fmt("glEnableClientState", GL_VERTEX_ARRAY),
        fmt("glDisableClientState", GL_COLOR_ARRAY),
        fmt("glColorPointer", 4, GL_FLOAT, 0, static_cast<const void*>(nullptr)),
        fmt("glArrayObjectATI", GL_COLOR_ARRAY, 4, GL_FLOAT, 0, id, 5 * 3 * 4),
        fmt("glEnableClientState", GL_COLOR_ARRAY),
    };
    // Only the first 8 calls are compared; the disables for absent arrays follow.
    EXPECT_EQ(std::vector<std::string>(rec.calls().begin(), rec.calls().begin() + 8), positionsSetUp);

    rec.clear();
    VertexArrays colourOnly;
    colourOnly.colours = colours.data();
    colourOnly.normals = colours.data();  // the buffer has no normals: ignored
    rc.updateVertexBuffer(dynamic, 2, colourOnly);
    rc.updateVertexBuffer(stat, 2, colourOnly);
    // Only the dynamic buffer's colours are sent: at byte offset 60, 2 vertices × 4 floats × 4
    // bytes = 32 bytes, with GL_PRESERVE_ATI.
    EXPECT_EQ(rec.calls(), std::vector<std::string>{fmt("glUpdateObjectBufferATI", id, 5 * 3 * 4, 2 * 4 * 4, kSome,
                                                        GL_PRESERVE_ATI)});
}

TEST_F(VertexBufferTest, ObjectBuffersAreFreedWithTheContext) {
    options.vertexBuffers = true;
    rec.setExtensions("GL_ATI_vertex_array_object");
    std::vector<std::string> expected;
    {
        RenderContext rc(64, 64, 8, options);
        for (int i = 0; i < 3; ++i) {
            const int index = rc.createVertexBuffer(0, 2, arraysOf(2));
            expected.push_back(fmt("glFreeObjectBufferATI", rc.vertexBuffer(index)->objectBuffer()));
        }
        // Clearing inside the scope leaves only the calls the context's destruction makes.
        rec.clear();
    }
    // Each object buffer is freed once, in creation order.
    EXPECT_EQ(rec.callsStartingWith("glFreeObjectBufferATI"), expected);
}

TEST_F(VertexBufferTest, AFailedObjectBufferFallsBackToClientArrays) {
    options.vertexBuffers = true;
    rec.setExtensions("GL_ATI_vertex_array_object");
    RenderContext rc(64, 64, 8, options);
    // A zero from this entry point counts as failure; it is replaced after the context is built so
    // only buffer creation sees it.
    gl.NewObjectBufferATI = [](GLsizei, const GLvoid*, GLenum) -> GLuint { return 0; };
    const int index = rc.createVertexBuffer(1, 3, arraysOf(3));
    EXPECT_EQ(rc.vertexBuffer(index)->mode(), 0);
    EXPECT_EQ(rc.vertexBuffer(index)->objectBuffer(), -1);
    // The buffer falls back to client arrays, keeps -1 as its object buffer id and logs the
    // failure.
    EXPECT_TRUE(log.contains("No object buffer"));
    rec.clear();
    rc.useVertexBuffer(index);
    EXPECT_TRUE(rec.callsStartingWith("glArrayObjectATI").empty());
}

TEST_F(VertexBufferTest, UpdatesAreHeldToTheCreatedCount) {
    RenderContext rc(64, 64, 8, options);
    VertexArrays arrays = arraysOf(4);
    // The buffer keeps the count it was created with, 2, not the 4 vertices the arrays hold.
    const int index = rc.createVertexBuffer(1, 2, arrays);  // 2 vertices of the 4 given
    std::vector<float> more(4 * 100, 9.0f);                 // an update of 100 vertices
    VertexArrays update;
    update.positions = more.data();
    update.colours = more.data();
    rc.updateVertexBuffer(index, 100, update);
    // Two oversized updates are both cut to 2 vertices, yet the notice is logged only once.
    rc.updateVertexBuffer(index, 100, update);
    const VertexBuffer* b = rc.vertexBuffer(index);
    // Float 5 is the last of 2 × 3 position floats.
    EXPECT_EQ(b->data()[5], 9.0f);                     // last position float
    // Colours start after the 6 position floats; +7 is the last of their 2 × 4 floats.
    EXPECT_EQ(b->data()[b->arrayOffset(VertexBuffer::kColour) + 7], 9.0f);  // last colour float
    EXPECT_EQ(log.count("cut to its 2 vertices"), 1);
}

TEST_F(VertexBufferTest, BadIndicesAndCountsAreRefused) {
    RenderContext rc(64, 64, 8, options);
    // A negative count returns -1 and logs the refusal instead of creating a buffer.
    EXPECT_EQ(rc.createVertexBuffer(1, -1, arraysOf(1)), -1);
    EXPECT_TRUE(log.contains("Vertex buffer of -1 vertices refused"));
    rec.clear();
    EXPECT_FALSE(rc.useVertexBuffer(-1));
    EXPECT_FALSE(rc.useVertexBuffer(0));
    EXPECT_FALSE(rc.updateVertexBuffer(3, 1, arraysOf(1)));
    // Uses and updates of missing indices fail before any GL call is made.
    EXPECT_TRUE(rec.calls().empty());
    // The list grows past the old fixed capacity of 1024.
    for (int i = 0; i < 1100; ++i) ASSERT_EQ(rc.createVertexBuffer(1, 1, arraysOf(1)), i);
}

// --- Mesa -----------------------------------------------------------------------

class VertexBufferMesaTest : public VertexBufferFixture {
protected:
    // Two triangles filling the screen, one colour for all four corners.
    void quad(uint32_t colour, std::vector<float>& xyz, std::vector<float>& rgba) {
        // Corners run anticlockwise from (-1, -1), so indices 0 1 2 and 0 2 3 cover the square.
        xyz = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
        rgba.clear();
        for (int i = 0; i < 4; ++i) {
            // The colour is read as 0xRRGGBB, so 0xFF0000 gives 1, 0, 0 with alpha 1.
            rgba.push_back(static_cast<float>((colour >> 16) & 0xFF) / 255.0f);
            rgba.push_back(static_cast<float>((colour >> 8) & 0xFF) / 255.0f);
            rgba.push_back(static_cast<float>(colour & 0xFF) / 255.0f);
            rgba.push_back(1.0f);
        }
    }
};

TEST_F(VertexBufferMesaTest, QuadDrawnFromClientAndCompiledArrays) {
    for (bool compiled : {false, true}) {
        options.compiledArrays = compiled;
        GlTestContext ctx(32, 32);
        HV_REQUIRE_GL(ctx);
        RenderContext rc(32, 32, 8, options);
        gl.MatrixMode(GL_MODELVIEW);
        gl.LoadIdentity();  // GL's own axes rather than the engine's flipped ones
        // With culling off the triangles' winding does not matter.
        rc.setCullMode(kCullOff);
        std::vector<float> xyz, rgba;
        quad(0xFF0000, xyz, rgba);
        VertexArrays arrays;
        arrays.positions = xyz.data();
        arrays.colours = rgba.data();
        const int index = rc.createVertexBuffer(1, 4, arrays);
        EXPECT_EQ(rc.vertexBuffer(index)->mode(), compiled ? 1 : 0);
        const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
        rc.clearColour(0);
        rc.clearDepth();
        ASSERT_TRUE(rc.useVertexBuffer(index));
        rc.drawTriangles(indices, 6);
        // The centre pixel reads as opaque red in 0xAARRGGBB form.
        EXPECT_EQ(ctx.readPixel(16, 16), 0xFFFF0000u) << "compiled " << compiled;

        // New colours reach the next draw (compiled arrays are locked again).
        quad(0x0000FF, xyz, rgba);
        rc.updateVertexBuffer(index, 4, arrays);
        rc.useVertexBuffer(index);
        rc.drawStripArray(3, 1);  // vertices 1, 2, 3: the triangle above the diagonal x + y = 0
        // (16, 28) lies in that triangle and turns blue; (4, 4) lies outside it and keeps the
        // first draw's red, since nothing clears between the two draws.
        EXPECT_EQ(ctx.readPixel(16, 28), 0xFF0000FFu) << "compiled " << compiled;
        EXPECT_EQ(ctx.readPixel(4, 4), 0xFFFF0000u) << "compiled " << compiled;
        // Both array paths must finish without leaving a GL error.
        EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

}  // namespace
