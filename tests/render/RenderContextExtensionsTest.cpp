// Extension detection, limits, the initial state and the capability report,
// with the recording GL table (driver answers set per test) and on Mesa.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/RenderContext.h"
#include "gl/GlRecorder.h"
#include "support/GlTestContext.h"
#include "support/LogCapture.h"

namespace {

class RenderContextExtensionsTest : public ::testing::Test {
protected:
    // The captured lines from the first one equal to `first`, `count` of them.
    std::vector<std::string> linesFrom(const std::string& first, size_t count) const {
        std::vector<std::string> out;
        const auto& lines = log.lines();
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].text != first) continue;
            for (size_t j = i; j < lines.size() && out.size() < count; ++j) out.push_back(lines[j].text);
            break;
        }
        return out;
    }

    LogCapture log;
    GlRecorder rec;
};

TEST_F(RenderContextExtensionsTest, ExtensionNamesMatchOnlyAsWholeWords) {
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
    for (const Case& c : cases) {
        rec.setExtensions(c.extensions);
        RenderContext probe(4, 4, 0);
        EXPECT_EQ(probe.hasExtension(c.name), c.found) << '"' << c.name << "\" in \"" << c.extensions << '"';
    }
}

TEST_F(RenderContextExtensionsTest, DetectionLogsEveryRowInOrder) {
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
    EXPECT_EQ(linesFrom("txt_SearchGLExtensions", expected.size()), expected);
    EXPECT_EQ(rc.capabilities().fences, 1);
    EXPECT_EQ(rc.capabilities().pnTriangles, 1);
    EXPECT_EQ(rc.capabilities().swapControl, 0);
    EXPECT_TRUE(rec.callsStartingWith("glSwapIntervalEXT").empty());
}

TEST_F(RenderContextExtensionsTest, ListedExtensionWithoutEntryPointsIsNotUsed) {
    rec.setExtensions("GL_EXT_compiled_vertex_array");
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
        rec.setInteger(GL_NUM_COMPRESSED_TEXTURE_FORMATS_ARB, static_cast<GLint>(formats.size()));
        rec.setIntegers(GL_COMPRESSED_TEXTURE_FORMATS_ARB, formats);
        RenderContext rc(4, 4, 0);
        EXPECT_EQ(rc.capabilities().compressedRgbFormat, c.rgb);
        EXPECT_EQ(rc.capabilities().compressedAlphaFormat, c.alpha);
    }
}

TEST_F(RenderContextExtensionsTest, NoCompressedFormatsMeansNoCompressionMessage) {
    rec.setExtensions("GL_EXT_texture_compression_s3tc");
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
    const Case cases[] = {{"GL_ARB_multitexture", 8, 4}, {"GL_ARB_multitexture", 2, 2}, {"", 8, 1}};
    for (const Case& c : cases) {
        rec.setExtensions(c.extensions);
        rec.setInteger(GL_MAX_TEXTURE_UNITS_ARB, c.driverUnits);
        log.clear();
        RenderContext rc(4, 4, 0);
        EXPECT_EQ(rc.capabilities().textureUnitCount, c.units);
        for (int u = 0; u < GlCapabilities::kMaxTextureUnits; ++u) {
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
        rec.clear();
        RenderContext rc(4, 4, 0, options);
        EXPECT_EQ(rec.callsStartingWith("glSwapIntervalEXT"),
                  std::vector<std::string>{GlRecorder::format("glSwapIntervalEXT", vsync ? 1 : 0)});
    }
}

TEST_F(RenderContextExtensionsTest, ReportListsTheLimitsInOrder) {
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
    EXPECT_EQ(linesFrom("GL-Info:", expected.size() + 1), expected);
    ASSERT_GE(log.lines().size(), 1u);
    const auto& lines = log.lines();
    size_t info = 0;
    while (info < lines.size() && lines[info].text != "GL-Info:") ++info;
    ASSERT_GT(info, 0u);
    EXPECT_EQ(lines[info - 1].text, "");
    EXPECT_EQ(lines[info + 2].severity, Severity::kSuccess);
}

TEST_F(RenderContextExtensionsTest, InitialStateIsSetInOrder) {
    rec.setExtensions("GL_ARB_multitexture GL_EXT_separate_specular_color");
    rec.setInteger(GL_MAX_TEXTURE_UNITS_ARB, 2);
    RenderContext rc(64, 64, 8);
    // The initial state's calls, in the order they must come (other calls may lie between).
    const std::vector<std::string> expected = {
        GlRecorder::format("glDisable", GL_LIGHTING),
        GlRecorder::format("glDisable", GL_COLOR_MATERIAL),
        GlRecorder::format("glEnable", GL_DITHER),
        GlRecorder::format("glEnable", GL_NORMALIZE),
        GlRecorder::format("glAlphaFunc", GL_GEQUAL, 0.5f),
        GlRecorder::format("glFogf", GL_FOG_DENSITY, 1.0f),
        GlRecorder::format("glFogi", GL_FOG_MODE, GL_LINEAR),
        GlRecorder::format("glLightModeli", GL_LIGHT_MODEL_LOCAL_VIEWER, 1),
        GlRecorder::format("glLightModeli", GL_LIGHT_MODEL_COLOR_CONTROL_EXT, GL_SEPARATE_SPECULAR_COLOR_EXT),
        GlRecorder::format("glGetIntegerv", GL_MAX_LIGHTS),
        GlRecorder::format("glClientActiveTextureARB", GL_TEXTURE0_ARB),
        GlRecorder::format("glDisableClientState", GL_TEXTURE_COORD_ARRAY),
        GlRecorder::format("glClientActiveTextureARB", GL_TEXTURE1_ARB),
        GlRecorder::format("glDisableClientState", GL_TEXTURE_COORD_ARRAY),
        GlRecorder::format("glGetIntegerv", GL_MAX_TEXTURE_SIZE),
        GlRecorder::format("glSwapIntervalEXT", 1),
        GlRecorder::format("glDisable", GL_LINE_STIPPLE),
        GlRecorder::format("glLineWidth", 1.0f),
        GlRecorder::format("glDisable", GL_LINE_SMOOTH),
        GlRecorder::format("glHint", GL_FOG_HINT, GL_NICEST),
        GlRecorder::format("glEnable", GL_DEPTH_TEST),
        GlRecorder::format("glDepthFunc", GL_LEQUAL),
        GlRecorder::format("glDepthMask", 1),
        GlRecorder::format("glColorMask", 1, 1, 1, 1),
        GlRecorder::format("glEnable", GL_CULL_FACE),
        GlRecorder::format("glCullFace", GL_BACK),
        GlRecorder::format("glDisable", GL_ALPHA_TEST),
        GlRecorder::format("glDisable", GL_BLEND),
        GlRecorder::format("glDisable", GL_STENCIL_TEST),
    };
    size_t next = 0;
    for (const std::string& call : rec.calls()) {
        if (next < expected.size() && call == expected[next]) ++next;
    }
    EXPECT_EQ(next, expected.size()) << "missing or out of order: " << expected[next] << "\n" << rec.joined();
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
        const std::vector<std::string> expected = {
            GlRecorder::format("glAllocateMemoryNV", 8388608, 0.0f, 0.0f, 1.0f),
            GlRecorder::format("glAllocateMemoryNV", 8388608, 0.0f, 0.0f, 0.75f),
        };
        EXPECT_EQ(rec.callsStartingWith("glAllocateMemoryNV"), expected);
        EXPECT_TRUE(rec.contains(GlRecorder::format("glVertexArrayRangeNV", 8388608, static_cast<void*>(&rec))));
        EXPECT_TRUE(rec.contains(GlRecorder::format("glEnable", GL_VERTEX_ARRAY_RANGE_NV)));
        EXPECT_TRUE(rec.callsStartingWith("glFreeMemoryNV").empty());
    }
    EXPECT_EQ(rec.callsStartingWith("glFreeMemoryNV").size(), 1u);
}

TEST_F(RenderContextExtensionsTest, RangeMemoryIsOnlyAskedForWithVertexBuffersOn) {
    rec.setExtensions("GL_NV_vertex_array_range");
    rec.setRangeMemory(RenderContext::kRangeMemoryBytes);
    RenderContext rc(4, 4, 0);
    EXPECT_EQ(rc.capabilities().vertexArrayRange, 1);
    EXPECT_EQ(rc.capabilities().vertexArrayRangeUsable, 0);
    EXPECT_TRUE(rec.callsStartingWith("glAllocateMemoryNV").empty());
    EXPECT_TRUE(log.contains("txt_VertexArrayRangeFound"));
}

TEST(RenderContextExtensionsMesaTest, MesaCapabilitiesAndInitialState) {
    LogCapture log;
    GlTestContext ctx(64, 64);
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    const GlCapabilities& caps = rc.capabilities();
    EXPECT_EQ(caps.multitexture, 1);
    EXPECT_GE(caps.textureUnitCount, 2);
    EXPECT_EQ(caps.cubeMap, 1);
    EXPECT_EQ(caps.fragmentShader, 1);
    EXPECT_GT(caps.fragmentRegisters, 0);
    EXPECT_EQ(caps.compressedAlphaFormat, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
    EXPECT_EQ(caps.compressedRgbFormat, GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
    EXPECT_EQ(caps.swapControl, 1);
    EXPECT_GE(caps.maxLights, 8);
    EXPECT_TRUE(log.contains("Max_OpenGL-Lights: "));

    GLint value = 0;
    EXPECT_TRUE(gl.IsEnabled(GL_DEPTH_TEST));
    gl.GetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LEQUAL);
    EXPECT_TRUE(gl.IsEnabled(GL_CULL_FACE));
    gl.GetIntegerv(GL_CULL_FACE_MODE, &value);
    EXPECT_EQ(value, GL_BACK);
    EXPECT_FALSE(gl.IsEnabled(GL_BLEND));
    EXPECT_FALSE(gl.IsEnabled(GL_ALPHA_TEST));
    EXPECT_FALSE(gl.IsEnabled(GL_STENCIL_TEST));
    EXPECT_TRUE(gl.IsEnabled(GL_NORMALIZE));
    gl.GetIntegerv(GL_ALPHA_TEST_FUNC, &value);
    EXPECT_EQ(value, GL_GEQUAL);
    GLfloat ref = 0;
    gl.GetFloatv(GL_ALPHA_TEST_REF, &ref);
    EXPECT_FLOAT_EQ(ref, 0.5f);
    gl.GetIntegerv(GL_FOG_MODE, &value);
    EXPECT_EQ(value, GL_LINEAR);
    gl.GetIntegerv(GL_LIGHT_MODEL_COLOR_CONTROL_EXT, &value);
    EXPECT_EQ(value, GL_SEPARATE_SPECULAR_COLOR_EXT);
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
