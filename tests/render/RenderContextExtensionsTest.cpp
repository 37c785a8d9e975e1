// Extension detection, limits and the capability report with the recording GL
// table (driver answers set per test, for the paths Mesa lacks); on Mesa the
// capabilities found, the initial state, and the state cache checked against
// GL's own state after start-up and after changes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "render/RenderContext.h"
#include "gl/GlApi.h"
#include "gl/GlRecorder.h"
#include "support/GlTestContext.h"
#include "support/LogCapture.h"

namespace {

// Fixture holding the log capture and the GL recorder for each test, with a helper that pulls a
// run of consecutive log lines.
class RenderContextExtensionsTest : public ::testing::Test {
protected:
    // The captured lines from the first one equal to `first`, `count` of them.
    std::vector<std::string> linesFrom(const std::string& first, size_t count) const {
        std::vector<std::string> out;
        // Only the first matching line starts the copy, because of the break. An empty vector
        // comes back when no line matches, so a missing header shows up as a mismatch against the
        // expected list.
        const auto& lines = log.lines();
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].text != first) continue;
            for (size_t j = i; j < lines.size() && out.size() < count; ++j) out.push_back(lines[j].text);
            break;
        }
        return out;
    }

    LogCapture log;
    // Recorder whose answers (extension string, integers, floats, range memory) each test sets
    // before building a RenderContext, since the context reads them while it is constructed.
    GlRecorder rec;
};

TEST_F(RenderContextExtensionsTest, ExtensionNamesMatchOnlyAsWholeWords) {
    // Each of the first three names appears only inside a longer word: a trailing _array, a
    // trailing _x, a leading X. So only blend colour is detected, last in the string with no space
    // after it.
    rec.setExtensions("GL_EXT_texture_cube_map_array GL_ARB_multitexture_x XGL_EXT_fog_coord GL_EXT_blend_color");
    RenderContext rc(64, 64, 8);
    EXPECT_EQ(rc.capabilities().cubeMap, 0);
    EXPECT_EQ(rc.capabilities().multitexture, 0);
    EXPECT_EQ(rc.capabilities().fogCoord, 0);
    EXPECT_EQ(rc.capabilities().blendColour, 1);  // last in the string
    EXPECT_TRUE(log.contains("txt_CubicEnvironmentNotFound"));

    struct Case {
        const char* extensions;
        const char* name;
        bool found;
    };
    const Case cases[] = {
        {"GL_A GL_B", "GL_A", true},
        {"GL_A GL_B", "GL_B", true},
        {"GL_AB GL_A", "GL_A", true},   // a longer word first, the word itself later
        {"GL_AB GL_BA", "GL_A", false},
        {"XGL_A", "GL_A", false},
        {"GL_A", "", false},
        {"GL_A GL_B", "GL_A GL_B", false},  // a name with a space
        {"", "GL_A", false},
    };
    // A fresh probe context per case, since the extension string is taken when the context is
    // built.
    for (const Case& c : cases) {
        rec.setExtensions(c.extensions);
        RenderContext probe(4, 4, 0);
        EXPECT_EQ(probe.hasExtension(c.name), c.found) << '"' << c.name << "\" in \"" << c.extensions << '"';
    }
}

TEST_F(RenderContextExtensionsTest, DetectionLogsEveryRowInOrder) {
    // Three of these extensions must be found. With the swap-interval entry point cleared, swap
    // control must be reported missing and glSwapIntervalEXT never called.
    rec.setExtensions("GL_ARB_multitexture GL_EXT_fog_coord GL_NV_fence GL_ATI_pn_triangles");
    gl.SwapIntervalEXT = nullptr;
    RenderContext rc(64, 64, 8);
    const std::vector<std::string> expected = {
        "txt_SearchGLExtensions",         "txt_MultiTextureFound",
        "txt_CubicEnvironmentNotFound",   "txt_VertexWeightingNotFound",
        "txt_FogCoordFound",              "txt_MipmapBiasNotFound",
        "txt_AnisotropicFilterNotFound",  "txt_TextureCompressionNotFound",
        "txt_SecondaryColorNotFound",     "txt_SpecularColorNotFound",
        "txt_MultiBlendAddNotFound",      "txt_BlendColorNotFound",
        "txt_TextureCombinerNotFound",    "txt_TextureCombiner4NotFound",
        "txt_TextureDot3CombinerNotFound", "txt_EmbossingNotFound",
        "txt_RegisterCombinerNotFound",   "txt_FragmentShaderNotFound",
        "txt_CompiledArraysNotFound",     "txt_DrawRangeElementsNotFound",
        "txt_VertexArrayRangeNotFound",   "txt_FencesNVFound",
        "txt_VertexArrayObjectNotFound",  "txt_VertexShaderNotFound",
        "txt_SwapControlNotFound",        "txt_PNTrianglesFound",
    };
    // The 26 lines from the search header must appear in exactly this order, one Found or NotFound
    // line per capability.
    EXPECT_EQ(linesFrom("txt_SearchGLExtensions", expected.size()), expected);
    EXPECT_EQ(rc.capabilities().fences, 1);
    EXPECT_EQ(rc.capabilities().pnTriangles, 1);
    EXPECT_EQ(rc.capabilities().swapControl, 0);
    EXPECT_TRUE(rec.callsStartingWith("glSwapIntervalEXT").empty());
}

TEST_F(RenderContextExtensionsTest, ListedExtensionWithoutEntryPointsIsNotUsed) {
    rec.setExtensions("GL_EXT_compiled_vertex_array");
    // The extension is listed in the string but its entry point is cleared. The context must log
    // the mismatch and take the NotFound path instead of enabling it.
    gl.LockArraysEXT = nullptr;
    RenderContext rc(64, 64, 8);
    EXPECT_EQ(rc.capabilities().compiledArrays, 0);
    EXPECT_TRUE(log.contains("lists GL_EXT_compiled_vertex_array but lacks its entry points"));
    EXPECT_TRUE(log.contains("txt_CompiledArraysNotFound"));
}

TEST_F(RenderContextExtensionsTest, CompressedAlphaFormatPrefersDxt5ThenDxt3ThenDxt1) {
    struct Case {
        std::vector<GLint> formats;
        int rgb;
        int alpha;
    };
    // The alpha format follows DXT5, then DXT3, then RGBA DXT1, whatever their position in the
    // list. The RGB format is set only when RGB DXT1 is listed, and the last case has no RGBA
    // entry at all, so alpha stays 0.
    const Case cases[] = {
        {{GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT}, 0,
         GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
        {{GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT}, 0, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT},
        {{GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT}, GL_COMPRESSED_RGB_S3TC_DXT1_EXT,
         GL_COMPRESSED_RGBA_S3TC_DXT1_EXT},
        {{0x8C48, GL_COMPRESSED_RGB_S3TC_DXT1_EXT}, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0},
    };
    rec.setExtensions("GL_EXT_texture_compression_s3tc");
    for (const Case& c : cases) {
        // A long list first: the whole list is read however many formats there are.
        std::vector<GLint> formats(200, 0x8C48);
        formats.insert(formats.end(), c.formats.begin(), c.formats.end());
        // The count and the list are set together. The count is 200 plus the case's own entries,
        // e.g. 203 for the first case.
        rec.setInteger(GL_NUM_COMPRESSED_TEXTURE_FORMATS_ARB, static_cast<GLint>(formats.size()));
        rec.setIntegers(GL_COMPRESSED_TEXTURE_FORMATS_ARB, formats);
        RenderContext rc(4, 4, 0);
        EXPECT_EQ(rc.capabilities().compressedRgbFormat, c.rgb);
        EXPECT_EQ(rc.capabilities().compressedAlphaFormat, c.alpha);
    }
}

TEST_F(RenderContextExtensionsTest, NoCompressedFormatsMeansNoCompressionMessage) {
    rec.setExtensions("GL_EXT_texture_compression_s3tc");
    // A zero count must stop the context before it asks for the format list and before it logs any
    // compression line.
    rec.setInteger(GL_NUM_COMPRESSED_TEXTURE_FORMATS_ARB, 0);
    RenderContext rc(4, 4, 0);
    EXPECT_FALSE(log.contains("txt_TextureCompression"));
    EXPECT_TRUE(rec.callsStartingWith(GlRecorder::format("glGetIntegerv", GL_COMPRESSED_TEXTURE_FORMATS_ARB)).empty());
}

TEST_F(RenderContextExtensionsTest, TextureUnitCountIsOneToFour) {
    struct Case {
        const char* extensions;
        GLint driverUnits;
        int units;
    };
    // A driver count of 8 is capped to 4 and 2 stays 2. Without the multitexture extension the
    // count is 1, whatever the driver says.
    const Case cases[] = {{"GL_ARB_multitexture", 8, 4}, {"GL_ARB_multitexture", 2, 2}, {"", 8, 1}};
    for (const Case& c : cases) {
        rec.setExtensions(c.extensions);
        rec.setInteger(GL_MAX_TEXTURE_UNITS_ARB, c.driverUnits);
        // Cleared per case, so the layer-count line checked below comes from this context only.
        log.clear();
        RenderContext rc(4, 4, 0);
        EXPECT_EQ(rc.capabilities().textureUnitCount, c.units);
        for (int u = 0; u < GlCapabilities::kMaxTextureUnits; ++u) {
            // Units in use hold GL_TEXTURE0_ARB plus their index and the rest hold -1. Without the
            // extension every slot is -1, even though the count is 1.
            const bool has = c.extensions[0] && u < c.units;
            EXPECT_EQ(rc.capabilities().textureUnits[u], has ? static_cast<int>(GL_TEXTURE0_ARB) + u : -1);
        }
        EXPECT_TRUE(log.contains("Max_Multitexture-Layers: " + std::to_string(c.units)));
    }
}

TEST_F(RenderContextExtensionsTest, SwapIntervalFollowsVsync) {
    for (bool vsync : {false, true}) {
        RenderOptions options;
        options.vsync = vsync;
        // Cleared so only this iteration's calls are seen. Each context must make exactly one
        // swap-interval call: 1 with vsync on, 0 with it off.
        rec.clear();
        RenderContext rc(4, 4, 0, options);
        EXPECT_EQ(rec.callsStartingWith("glSwapIntervalEXT"),
                  std::vector<std::string>{GlRecorder::format("glSwapIntervalEXT", vsync ? 1 : 0)});
    }
}

TEST_F(RenderContextExtensionsTest, ReportListsTheLimitsInOrder) {
    // Every extension that adds a report line is listed, and each limit gets a distinct value, so
    // a line printed from the wrong query shows up.
    rec.setExtensions(
        "GL_ARB_multitexture GL_EXT_texture_cube_map GL_EXT_texture_filter_anisotropic GL_NV_register_combiners "
        "GL_ATI_fragment_shader GL_EXT_vertex_shader GL_EXT_texture_compression_s3tc");
    rec.setInteger(GL_MAX_LIGHTS, 8);
    rec.setInteger(GL_MAX_TEXTURE_UNITS_ARB, 3);
    rec.setInteger(GL_MAX_TEXTURE_SIZE, 2048);
    rec.setInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE_EXT, 512);
    rec.setFloat(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, 16.0f);
    rec.setInteger(GL_MAX_GENERAL_COMBINERS_NV, 2);
    rec.setInteger(GL_NUM_LOOPBACK_COMPONENTS_ATI, 11);
    rec.setInteger(GL_NUM_FRAGMENT_CONSTANTS_ATI, 12);
    rec.setInteger(GL_NUM_INSTRUCTIONS_PER_PASS_ATI, 13);
    rec.setInteger(GL_NUM_INPUT_INTERPOLATOR_COMPONENTS_ATI, 14);
    rec.setInteger(GL_NUM_PASSES_ATI, 15);
    rec.setInteger(GL_NUM_FRAGMENT_REGISTERS_ATI, 16);
    rec.setInteger(GL_MAX_OPTIMIZED_VERTEX_SHADER_LOCAL_CONSTANTS_EXT, 21);
    rec.setInteger(GL_MAX_OPTIMIZED_VERTEX_SHADER_INSTRUCTIONS_EXT, 22);
    rec.setInteger(GL_MAX_OPTIMIZED_VERTEX_SHADER_INVARIANTS_EXT, 23);
    rec.setInteger(GL_MAX_OPTIMIZED_VERTEX_SHADER_LOCALS_EXT, 24);
    rec.setInteger(GL_MAX_OPTIMIZED_VERTEX_SHADER_VARIANTS_EXT, 25);
    rec.setInteger(GL_NUM_COMPRESSED_TEXTURE_FORMATS_ARB, 2);
    rec.setIntegers(GL_COMPRESSED_TEXTURE_FORMATS_ARB,
                    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT});
    RenderContext rc(64, 64, 8);
    const std::vector<std::string> expected = {
        "GL-Info:",
        "========",
        "Max_OpenGL-Lights: 8",
        "Max_Multitexture-Layers: 3",
        "Max_Texturesize: 2048",
        "Max_Cubemapsize: 512",
        "Max_Filteranistotropy: 16.0",
        "Max_Register Combiners: 2",
        "Max_Fragmentshader Components: 11",
        "Max_Fragmentshader Constants: 12",
        "Max_Fragmentshader Instructions: 13",
        "Max_Fragmentshader Interpolators: 14",
        "Max_Fragmentshader Passes: 15",
        "Max_Fragmentshader Registers: 16",
        "Max_Vertexshader Constants: 21",
        "Max_Vertexshader Instructions: 22",
        "Max_Vertexshader Invariants: 23",
        "Max_Vertexshader Registers: 24",
        "Max_Vertexshader Variants: 25",
        "Compressed Textureformat: RGB_S3TC_DXT1",
        "Compressed Alphatextureformat: RGBA_S3TC_DXT3",
        "",
    };
    // One more line than expected is asked for, so the match also proves that the blank line is
    // the last line captured after the report.
    EXPECT_EQ(linesFrom("GL-Info:", expected.size() + 1), expected);
    ASSERT_GE(log.lines().size(), 1u);
    const auto& lines = log.lines();
    size_t info = 0;
    while (info < lines.size() && lines[info].text != "GL-Info:") ++info;
    // The report is preceded by a blank line. Its first limit line, two after the header and past
    // the underline, is logged with success severity.
    ASSERT_GT(info, 0u);
    EXPECT_EQ(lines[info - 1].text, "");
    EXPECT_EQ(lines[info + 2].severity, Severity::kSuccess);
}

TEST_F(RenderContextExtensionsTest, RangeMemoryIsRetriedAtLowerPriorityAndFreedWithTheContext) {
    RenderOptions options;
    options.vertexBuffers = true;
    rec.setExtensions("GL_NV_vertex_array_range GL_NV_fence");
    rec.setRangeMemory(RenderContext::kRangeMemoryBytes, 1);
    {
        RenderContext rc(4, 4, 0, options);
        EXPECT_EQ(rc.capabilities().vertexArrayRange, 1);
        EXPECT_EQ(rc.capabilities().vertexArrayRangeUsable, 1);
        // The first request at priority 1.0 is refused, so the context asks again at 0.75. 8388608
        // bytes is 8 × 1024 × 1024.
        const std::vector<std::string> expected = {
            GlRecorder::format("glAllocateMemoryNV", 8388608, 0.0f, 0.0f, 1.0f),
            GlRecorder::format("glAllocateMemoryNV", 8388608, 0.0f, 0.0f, 0.75f),
        };
        EXPECT_EQ(rec.callsStartingWith("glAllocateMemoryNV"), expected);
        // The range is registered at the address the successful allocation returned, which the
        // recorder gives as its own address, and is then enabled.
        EXPECT_TRUE(rec.contains(GlRecorder::format("glVertexArrayRangeNV", 8388608, static_cast<void*>(&rec))));
        EXPECT_TRUE(rec.contains(GlRecorder::format("glEnable", GL_VERTEX_ARRAY_RANGE_NV)));
        EXPECT_TRUE(rec.callsStartingWith("glFreeMemoryNV").empty());
    }
    // Leaving the block destroys the context, which must free the range memory exactly once.
    EXPECT_EQ(rec.callsStartingWith("glFreeMemoryNV").size(), 1u);
}

TEST_F(RenderContextExtensionsTest, RangeMemoryIsOnlyAskedForWithVertexBuffersOn) {
    rec.setExtensions("GL_NV_vertex_array_range");
    // Memory is offered, but without options.vertexBuffers the extension is only reported: nothing
    // is allocated and it is not marked usable.
    rec.setRangeMemory(RenderContext::kRangeMemoryBytes);
    RenderContext rc(4, 4, 0);
    EXPECT_EQ(rc.capabilities().vertexArrayRange, 1);
    EXPECT_EQ(rc.capabilities().vertexArrayRangeUsable, 0);
    EXPECT_TRUE(rec.callsStartingWith("glAllocateMemoryNV").empty());
    EXPECT_TRUE(log.contains("txt_VertexArrayRangeFound"));
}

// Every state the render context caches, compared with what GL itself holds.
// A cached mode of 0 (none set since start-up) is not compared.
void expectCacheAgreesWithGl(const RenderContext& rc) {
    GLint value = 0;
    const DepthMode depth = rc.depthMode();
    if (depth == kDepthOff) {
        EXPECT_FALSE(gl.IsEnabled(GL_DEPTH_TEST));
    }
    if (depth >= kDepthLess && depth <= kDepthGreater) {
        // Indexed directly by the mode value, so its entries must stay in line with the DepthMode
        // values from kDepthLess to kDepthGreater.
        static constexpr GLint kFunctions[] = {0, 0, GL_LESS, GL_LEQUAL, GL_EQUAL, GL_GEQUAL, GL_GREATER};
        EXPECT_TRUE(gl.IsEnabled(GL_DEPTH_TEST));
        gl.GetIntegerv(GL_DEPTH_FUNC, &value);
        EXPECT_EQ(value, kFunctions[depth]) << "depth mode " << depth;
    }
    // A cached write-on must read back as a nonzero GL mask, and write-off as zero.
    if (rc.depthWriteMode() != 0) {
        gl.GetIntegerv(GL_DEPTH_WRITEMASK, &value);
        EXPECT_EQ(value != 0, rc.depthWriteMode() == kWriteOn) << "depth write " << rc.depthWriteMode();
    }
    if (rc.colourWriteMode() != 0) {
        GLint mask[4] = {-1, -1, -1, -1};
        gl.GetIntegerv(GL_COLOR_WRITEMASK, mask);
        // All four channel masks must equal one value: 1 for kWriteOn, 0 otherwise.
        const GLint on = rc.colourWriteMode() == kWriteOn ? 1 : 0;
        EXPECT_EQ(std::vector<GLint>(mask, mask + 4), std::vector<GLint>(4, on)) << "colour write";
    }
    if (rc.cullMode() == kCullOff) {
        EXPECT_FALSE(gl.IsEnabled(GL_CULL_FACE));
    }
    if (rc.cullMode() == kCullBack || rc.cullMode() == kCullFront) {
        EXPECT_TRUE(gl.IsEnabled(GL_CULL_FACE));
        gl.GetIntegerv(GL_CULL_FACE_MODE, &value);
        EXPECT_EQ(value, rc.cullMode() == kCullBack ? GL_BACK : GL_FRONT);
    }
    const BlendMode blend = rc.blendMode();
    if (blend >= kBlendOpaque && blend <= kBlendAdditive) {
        // Only kBlendAlphaTest enables the alpha test, and only translucent and additive enable
        // blending, so opaque must have both off.
        EXPECT_EQ(gl.IsEnabled(GL_ALPHA_TEST) != 0, blend == kBlendAlphaTest) << "blend mode " << blend;
        EXPECT_EQ(gl.IsEnabled(GL_BLEND) != 0, blend == kBlendTranslucent || blend == kBlendAdditive)
            << "blend mode " << blend;
    }
    if (blend == kBlendTranslucent || blend == kBlendAdditive) {
        gl.GetIntegerv(GL_BLEND_SRC, &value);
        // Additive blends ONE, ONE; translucent blends SRC_ALPHA, ONE_MINUS_SRC_ALPHA.
        EXPECT_EQ(value, blend == kBlendAdditive ? GL_ONE : GL_SRC_ALPHA);
        gl.GetIntegerv(GL_BLEND_DST, &value);
        EXPECT_EQ(value, blend == kBlendAdditive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    }
    if (rc.stencilTestMode() != 0) {
        EXPECT_EQ(gl.IsEnabled(GL_STENCIL_TEST) != 0, rc.stencilTestMode() == kStencilTestOn);
    }
    if (rc.lightingMode() != 0) {
        EXPECT_EQ(gl.IsEnabled(GL_LIGHTING) != 0, rc.lightingMode() == kLightingOn);
    }
    if (rc.fogMode() != 0) {
        // Any fog mode other than off enables GL fog. The two coordinate modes also pick the fog
        // coordinate source checked below.
        EXPECT_EQ(gl.IsEnabled(GL_FOG) != 0, rc.fogMode() != kFogOff) << "fog " << rc.fogMode();
    }
    if (rc.fogMode() == kFogByDepth || rc.fogMode() == kFogByCoordinates) {
        gl.GetIntegerv(GL_FOG_COORDINATE_SOURCE_EXT, &value);
        EXPECT_EQ(value, rc.fogMode() == kFogByDepth ? GL_FRAGMENT_DEPTH_EXT : GL_FOG_COORDINATE_EXT);
    }
    // None of the queries above may have raised a GL error.
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(RenderContextExtensionsMesaTest, MesaCapabilitiesAndInitialState) {
    LogCapture log;
    GlTestContext ctx(64, 64);
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    const GlCapabilities& caps = rc.capabilities();
    // Capabilities expected from Mesa, including DXT5 as the compressed alpha format and DXT1 as
    // the compressed RGB format.
    EXPECT_EQ(caps.multitexture, 1);
    EXPECT_GE(caps.textureUnitCount, 2);
    EXPECT_EQ(caps.cubeMap, 1);
    EXPECT_EQ(caps.fragmentShader, 1);
    EXPECT_GT(caps.fragmentRegisters, 0);
    EXPECT_EQ(caps.compressedAlphaFormat, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
    EXPECT_EQ(caps.compressedRgbFormat, GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
    EXPECT_EQ(caps.swapControl, 1);
    EXPECT_EQ(caps.fogCoord, 1);
    EXPECT_GE(caps.maxLights, 8);
    EXPECT_TRUE(log.contains("Max_OpenGL-Lights: "));

    // The start-up state outside the cache.
    GLint value = 0;
    EXPECT_FALSE(gl.IsEnabled(GL_LIGHTING));
    EXPECT_FALSE(gl.IsEnabled(GL_COLOR_MATERIAL));
    EXPECT_TRUE(gl.IsEnabled(GL_DITHER));
    EXPECT_TRUE(gl.IsEnabled(GL_NORMALIZE));
    // Start-up sets the alpha test to GEQUAL 0.5, so while the test is on, fragments with alpha
    // below 0.5 fail it.
    gl.GetIntegerv(GL_ALPHA_TEST_FUNC, &value);
    EXPECT_EQ(value, GL_GEQUAL);
    GLfloat number = 0;
    gl.GetFloatv(GL_ALPHA_TEST_REF, &number);
    EXPECT_FLOAT_EQ(number, 0.5f);
    gl.GetFloatv(GL_FOG_DENSITY, &number);
    EXPECT_FLOAT_EQ(number, 1.0f);
    // Fog starts linear with the nicest hint, and its density reads 1.
    gl.GetIntegerv(GL_FOG_MODE, &value);
    EXPECT_EQ(value, GL_LINEAR);
    gl.GetIntegerv(GL_FOG_HINT, &value);
    EXPECT_EQ(value, GL_NICEST);
    GLfloat ambient[4] = {-1, -1, -1, -1};
    gl.GetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
    EXPECT_EQ(std::vector<GLfloat>(ambient, ambient + 4), (std::vector<GLfloat>{0, 0, 0, 1}));
    gl.GetIntegerv(GL_LIGHT_MODEL_LOCAL_VIEWER, &value);
    EXPECT_EQ(value, 1);
    gl.GetIntegerv(GL_LIGHT_MODEL_COLOR_CONTROL_EXT, &value);
    EXPECT_EQ(value, GL_SEPARATE_SPECULAR_COLOR_EXT);
    EXPECT_FALSE(gl.IsEnabled(GL_LINE_STIPPLE));
    EXPECT_FALSE(gl.IsEnabled(GL_LINE_SMOOTH));
    gl.GetFloatv(GL_LINE_WIDTH, &number);
    EXPECT_FLOAT_EQ(number, 1.0f);
    // Coordinate arrays are client state held per unit, so each unit is selected in turn. Unit 0
    // is selected again afterwards, so later calls act on the first unit.
    for (int u = 0; u < caps.textureUnitCount; ++u) {
        gl.ClientActiveTextureARB(static_cast<GLenum>(GL_TEXTURE0_ARB + u));
        EXPECT_FALSE(gl.IsEnabled(GL_TEXTURE_COORD_ARRAY)) << "unit " << u;
    }
    gl.ClientActiveTextureARB(GL_TEXTURE0_ARB);
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(RenderContextExtensionsMesaTest, StateCacheAgreesWithGlAfterStartUpAndChanges) {
    LogCapture log;
    GlTestContext ctx(64, 64);
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    {
        SCOPED_TRACE("after start-up");
        // Start-up values of the cache: depth less-or-equal, back-face culling, opaque blending,
        // stencil test off.
        EXPECT_EQ(rc.depthMode(), kDepthLessEqual);
        EXPECT_EQ(rc.cullMode(), kCullBack);
        EXPECT_EQ(rc.blendMode(), kBlendOpaque);
        EXPECT_EQ(rc.stencilTestMode(), kStencilTestOff);
        expectCacheAgreesWithGl(rc);
    }
    // Each change starts from the state the previous one left, so setters are checked both turning
    // states on and turning them off. After every step the cache must still match GL.
    const std::function<void()> changes[] = {
        [&] {
            rc.setRenderState(kDepthGreaterEqual, kWriteOff, kWriteOff, kCullFront, kBlendTranslucent);
            rc.setStencilTest(kStencilTestOn);
            rc.setLighting(kLightingOn);
            rc.setFog(kFogByDepth, 1.0f, 100.0f, 0xFF808080);
        },
        [&] {
            // Translucent to additive keeps blending on but must change the blend function. Fog by
            // depth to coordinates must switch the coordinate source.
            rc.setBlendMode(kBlendAdditive);
            rc.setFogMode(kFogByCoordinates);
            rc.setDepthMode(kDepthOff);
            rc.clearDepth();  // writes on for the clear, then back off
        },
        [&] {
            // Moving from additive to alpha test must turn blending off and the alpha test on.
            rc.setBlendMode(kBlendAlphaTest);
            rc.setCullMode(kCullOff);
            rc.setDepthMode(kDepthLess);  // the test comes back on
            rc.setDepthWrite(kWriteOn);
            rc.setColourWrite(kWriteOn);
            rc.setLighting(kLightingOff);
            rc.setStencilTest(kStencilTestOff);
            rc.setFogMode(kFogOff);
        },
        [&] {
            rc.setRenderState(kDepthLessEqual, kWriteOn, kWriteOn, kCullBack, kBlendOpaque);
            rc.setBlendMode(kBlendTranslucent);  // from opaque: blending on and its function sent
            rc.setFogMode(kFogByDepth);          // fog on again
        },
    };
    int step = 0;
    for (const std::function<void()>& change : changes) {
        SCOPED_TRACE("after change " + std::to_string(++step));
        change();
        expectCacheAgreesWithGl(rc);
    }
}

}  // namespace
