// Extension detection, the initial GL state and the capability report of a
// RenderContext. Runs once per context at construction, with its GL context
// current. Each extension is looked up as a whole word in the driver's
// extension string (a name that only begins a longer name does not count);
// swap control belongs to the window system and is known by its entry point.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/ErrorLog.h"
#include "render/RenderContext.h"
#include "gl/GlApi.h"
#include "resources/TextReport.h"

// One row of the table in detectExtensions. flag is set to 1 only when the row is both listed and
// callable, and is never written otherwise. foundText and missingText are the keys handed to
// reportSuccess and reportWarning. A null hasEntryPoints counts as callable. onFound runs only
// after flag is set, so a false return from it still leaves the flag at 1.
struct RenderContext::ExtensionRow {
    const char* name;
    int GlCapabilities::*flag;
    const char* foundText;
    const char* missingText;
    bool (*hasEntryPoints)();           // null: the engine calls no entry point of it
    bool (RenderContext::*onFound)();   // limits and set-up; false: it reports nothing more
    // For such a row, detectExtensions does not search the string and logs no mismatch warning, so
    // only its entry-point check decides.
    bool windowSystem;                  // known by its entry points alone
};

namespace {

// Renderer names of drivers that rasterize on the CPU.
bool isSoftwareRenderer(const char* renderer) {
    // A null renderer string, for example when GetString fails, counts as hardware.
    if (!renderer) return false;
    // Case-sensitive substring match anywhere in the renderer name; the first hit returns true.
    for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SwiftShader"}) {
        if (std::strstr(renderer, name)) return true;
    }
    return false;
}

// value starts at 0 because GL leaves the output untouched on error, so a query the driver rejects
// yields 0.
GLint integerOf(GLenum pname) {
    GLint value = 0;
    gl.GetIntegerv(pname, &value);
    return value;
}

// Pairs a capability field with the GL query that fills it.
struct Limit {
    int GlCapabilities::*field;
    GLenum pname;
};

void readLimits(GlCapabilities& caps, std::initializer_list<Limit> limits) {
    // Overwrites each field in list order with the driver's answer.
    for (const Limit& limit : limits) caps.*limit.field = integerOf(limit.pname);
}

// One line of the capability report per limit, "label: value".
struct LimitLine {
    const char* label;
    int GlCapabilities::*field;
};

void logLimits(const GlCapabilities& caps, std::initializer_list<LimitLine> lines) {
    // Prints each field as it stands. The fields of an extension that was not found were never
    // queried, so they keep whatever they held before.
    for (const LimitLine& line : lines) logSuccess(g_errorLog, "%s: %d", line.label, caps.*line.field);
}

}  // namespace

bool RenderContext::hasExtension(const char* name) const {
    // The list is separated by spaces, so a name that holds a space could match across two
    // entries; it is refused, as are null and empty names.
    if (!name || !name[0] || std::strchr(name, ' ')) return false;
    // Uses the string cached by detectExtensions when there is one, and otherwise asks the current
    // context, so a call made before detection still works.
    const char* list = extensionString ? extensionString : reinterpret_cast<const char*>(gl.GetString(GL_EXTENSIONS));
    if (!list) return false;
    const size_t length = std::strlen(name);
    // After a hit that is not a whole word, the search resumes past it. Example: in
    // "GL_EXT_fog_coord_x GL_EXT_fog_coord", the first hit is followed by '_' and is skipped; the
    // second hit has a space before it and '\0' after it, so it matches.
    for (const char* p = std::strstr(list, name); p; p = std::strstr(p + length, name)) {
        const bool startsWord = p == list || p[-1] == ' ';
        const bool endsWord = p[length] == ' ' || p[length] == '\0';
        if (startsWord && endsWord) return true;
    }
    return false;
}

void RenderContext::detectExtensions() {
    using C = GlCapabilities;
    using R = RenderContext;
    // Rows are handled in table order, which is also the order of the report lines and of the
    // onFound calls.
    static const ExtensionRow kRows[] = {
        {"GL_ARB_multitexture", &C::multitexture, "txt_MultiTextureFound", "txt_MultiTextureNotFound",
         [] { return gl.ActiveTextureARB && gl.ClientActiveTextureARB; }, &R::onMultitexture, false},
        {"GL_EXT_texture_cube_map", &C::cubeMap, "txt_CubicEnvironmentFound", "txt_CubicEnvironmentNotFound",
         nullptr, nullptr, false},
        {"GL_EXT_vertex_weighting", &C::vertexWeighting, "txt_VertexWeightingFound", "txt_VertexWeightingNotFound",
         [] { return gl.VertexWeightPointerEXT != nullptr; }, nullptr, false},
        {"GL_EXT_fog_coord", &C::fogCoord, "txt_FogCoordFound", "txt_FogCoordNotFound",
         [] { return gl.FogCoordPointerEXT != nullptr; }, nullptr, false},
        {"GL_EXT_texture_lod_bias", &C::lodBias, "txt_MipmapBiasFound", "txt_MipmapBiasNotFound", nullptr, nullptr,
         false},
        {"GL_EXT_texture_filter_anisotropic", &C::anisotropicFilter, "txt_AnisotropicFilterFound",
         "txt_AnisotropicFilterNotFound", nullptr, &R::onAnisotropicFilter, false},
        {"GL_EXT_texture_compression_s3tc", &C::textureCompression, "txt_TextureCompressionFound",
         "txt_TextureCompressionNotFound", nullptr, &R::onTextureCompression, false},
        {"GL_EXT_secondary_color", &C::secondaryColour, "txt_SecondaryColorFound", "txt_SecondaryColorNotFound",
         [] { return gl.SecondaryColorPointerEXT != nullptr; }, nullptr, false},
        {"GL_EXT_separate_specular_color", &C::separateSpecular, "txt_SpecularColorFound",
         "txt_SpecularColorNotFound", nullptr, nullptr, false},
        {"GL_EXT_texture_env_add", &C::envAdd, "txt_MultiBlendAddFound", "txt_MultiBlendAddNotFound", nullptr,
         nullptr, false},
        {"GL_EXT_blend_color", &C::blendColour, "txt_BlendColorFound", "txt_BlendColorNotFound", nullptr, nullptr,
         false},
        {"GL_EXT_texture_env_combine", &C::envCombine, "txt_TextureCombinerFound", "txt_TextureCombinerNotFound",
         nullptr, nullptr, false},
        {"GL_NV_texture_env_combine4", &C::envCombine4, "txt_TextureCombiner4Found",
         "txt_TextureCombiner4NotFound", nullptr, nullptr, false},
        {"GL_EXT_texture_env_dot3", &C::envDot3, "txt_TextureDot3CombinerFound", "txt_TextureDot3CombinerNotFound",
         nullptr, nullptr, false},
        {"GL_NV_texgen_emboss", &C::texgenEmboss, "txt_EmbossingFound", "txt_EmbossingNotFound", nullptr, nullptr,
         false},
        {"GL_NV_register_combiners", &C::registerCombiners, "txt_RegisterCombinerFound",
         "txt_RegisterCombinerNotFound",
         [] {
             // Register combiners count as callable only if all of these entry points resolved.
             return gl.CombinerInputNV && gl.CombinerOutputNV && gl.FinalCombinerInputNV && gl.CombinerParameteriNV &&
                    gl.CombinerParameterfvNV;
         },
         &R::onRegisterCombiners, false},
        {"GL_ATI_fragment_shader", &C::fragmentShader, "txt_FragmentShaderFound", "txt_FragmentShaderNotFound",
         [] {
             // Every one of these entry points must be present; a single missing one makes the
             // whole extension count as missing.
             return gl.GenFragmentShadersATI && gl.BindFragmentShaderATI && gl.DeleteFragmentShaderATI &&
                    gl.BeginFragmentShaderATI && gl.EndFragmentShaderATI && gl.SampleMapATI && gl.PassTexCoordATI &&
                    gl.ColorFragmentOp1ATI && gl.ColorFragmentOp2ATI && gl.ColorFragmentOp3ATI &&
                    gl.AlphaFragmentOp1ATI && gl.AlphaFragmentOp2ATI && gl.SetFragmentShaderConstantATI;
         },
         &R::onFragmentShader, false},
        {"GL_EXT_compiled_vertex_array", &C::compiledArrays, "txt_CompiledArraysFound", "txt_CompiledArraysNotFound",
         [] { return gl.LockArraysEXT && gl.UnlockArraysEXT; }, nullptr, false},
        {"GL_EXT_draw_range_elements", &C::drawRangeElements, "txt_DrawRangeElementsFound",
         "txt_DrawRangeElementsNotFound", nullptr, nullptr, false},
        {"GL_NV_vertex_array_range", &C::vertexArrayRange, "txt_VertexArrayRangeFound",
         "txt_VertexArrayRangeNotFound", [] { return gl.VertexArrayRangeNV && gl.FlushVertexArrayRangeNV; },
         &R::onVertexArrayRange, false},
        {"GL_NV_fence", &C::fences, "txt_FencesNVFound", "txt_FencesNVNotFound", nullptr, nullptr, false},
        {"GL_ATI_vertex_array_object", &C::vertexArrayObject, "txt_VertexArrayObjectFound",
         "txt_VertexArrayObjectNotFound",
         [] { return gl.NewObjectBufferATI && gl.UpdateObjectBufferATI && gl.FreeObjectBufferATI && gl.ArrayObjectATI; },
         nullptr, false},
        {"GL_EXT_vertex_shader", &C::vertexShader, "txt_VertexShaderFound", "txt_VertexShaderNotFound", nullptr,
         &R::onVertexShader, false},
        {"WGL_EXT_swap_control", &C::swapControl, "txt_SwapControlFound", "txt_SwapControlNotFound",
         [] { return gl.SwapIntervalEXT != nullptr; }, nullptr, true},
        {"GL_ATI_pn_triangles", &C::pnTriangles, "txt_PNTrianglesFound", "txt_PNTrianglesNotFound",
         [] { return gl.PNTrianglesiATI != nullptr; }, nullptr, false},
    };

    reportMessage("txt_SearchGLExtensions");
    // This must be set before the loop: the anisotropic row's onAnisotropicFilter reaches
    // chooseAnisotropy, which reads softwareRasterizer.
    caps.softwareRasterizer = isSoftwareRenderer(reinterpret_cast<const char*>(gl.GetString(GL_RENDERER))) ? 1 : 0;
    // Cached so that hasExtension scans this string rather than querying GL once per row.
    extensionString = reinterpret_cast<const char*>(gl.GetString(GL_EXTENSIONS));
    for (const ExtensionRow& row : kRows) {
        const bool listed = row.windowSystem || hasExtension(row.name);
        // A row without an entry-point check is callable as soon as it is listed.
        const bool callable = !row.hasEntryPoints || row.hasEntryPoints();
        // The driver advertises the extension but the pointers did not load. Window-system rows
        // are excluded because their listed is always true.
        if (listed && !callable && !row.windowSystem) {
            logWarning(g_errorLog, "The driver lists %s but lacks its entry points", row.name);
        }
        // A missing row leaves its flag untouched, skips onFound and reports missingText.
        if (!listed || !callable) {
            reportWarning(row.missingText);
            continue;
        }
        caps.*row.flag = 1;
        // When onFound returns false, neither the found line nor the missing line is reported.
        // Example: texture compression with zero formats keeps textureCompression at 1 but reports
        // nothing.
        if (!row.onFound || (this->*row.onFound)()) reportSuccess(row.foundText);
    }
}

bool RenderContext::onMultitexture() {
    // The clamp keeps at least one unit when the driver answers 0, and caps the count so
    // textureUnits stays in bounds. Example: a driver answer of 8 with kMaxTextureUnits 4 gives 4
    // units, GL_TEXTURE0_ARB through GL_TEXTURE0_ARB+3.
    caps.textureUnitCount = std::clamp(integerOf(GL_MAX_TEXTURE_UNITS_ARB), 1, GlCapabilities::kMaxTextureUnits);
    for (int u = 0; u < caps.textureUnitCount; ++u) caps.textureUnits[u] = GL_TEXTURE0_ARB + u;
    return true;
}

bool RenderContext::onAnisotropicFilter() {
    // maxAnisotropy must be read before chooseAnisotropy, which caps against it or takes it whole.
    gl.GetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &caps.maxAnisotropy);
    chooseAnisotropy();
    return true;
}

// A software rasterizer filters anisotropically in a loop per pixel whose
// length grows with how obliquely the texture is seen: on llvmpipe the sample
// show's frames take four times as long with it, and a face seen edge-on can
// hold one frame for hundreds of milliseconds. It gets none unless asked.
void RenderContext::chooseAnisotropy() {
    const float wanted = renderOptions.anisotropy;
    // An explicit request of 1 or more is honoured even on a software rasterizer, capped at the
    // driver maximum. Example: 16 wanted with a maximum of 8 gives 8.
    if (wanted >= 1.0f) {
        anisotropyLevel = std::min(wanted, caps.maxAnisotropy);
    } else if (caps.softwareRasterizer) {
        // A level of 1.0 is plain isotropic filtering.
        anisotropyLevel = 1.0f;
        logMessage(g_errorLog, "Anisotropic filtering is off: the driver rasterizes in software, where it costs "
                               "several times the frame");
    } else {
        // With no request on hardware, the driver maximum is used.
        anisotropyLevel = caps.maxAnisotropy;
    }
}

// The alpha format prefers DXT5, then DXT3, then DXT1, whatever the list order.
bool RenderContext::onTextureCompression() {
    const GLint count = integerOf(GL_NUM_COMPRESSED_TEXTURE_FORMATS_ARB);
    // With zero or negative formats nothing is read, the formats keep their previous values, and
    // the found line is suppressed.
    if (count <= 0) return false;
    // Sized exactly to count, because GetIntegerv writes count values into it.
    std::vector<GLint> formats(static_cast<size_t>(count));
    gl.GetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS_ARB, formats.data());
    // Example: the list DXT5, DXT1, DXT3 keeps DXT5, because DXT1 only fills a field still at 0
    // and DXT3 never replaces DXT5. The list DXT3, DXT1 keeps DXT3.
    for (GLint format : formats) {
        switch (format) {
        case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
            caps.compressedRgbFormat = format;
            break;
        case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
            if (caps.compressedAlphaFormat == 0) caps.compressedAlphaFormat = format;
            break;
        case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
            if (caps.compressedAlphaFormat != GL_COMPRESSED_RGBA_S3TC_DXT5_EXT) caps.compressedAlphaFormat = format;
            break;
        case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
            caps.compressedAlphaFormat = format;
            break;
        default:
            break;
        }
    }
    // Returns true even when none of the listed formats is an S3TC one; the report then prints no
    // format line.
    return true;
}

bool RenderContext::onRegisterCombiners() {
    caps.maxGeneralCombiners = integerOf(GL_MAX_GENERAL_COMBINERS_NV);
    return true;
}

bool RenderContext::onFragmentShader() {
    readLimits(caps, {{&GlCapabilities::fragmentRegisters, GL_NUM_FRAGMENT_REGISTERS_ATI},
                      {&GlCapabilities::fragmentConstants, GL_NUM_FRAGMENT_CONSTANTS_ATI},
                      {&GlCapabilities::fragmentPasses, GL_NUM_PASSES_ATI},
                      {&GlCapabilities::fragmentInstructionsPerPass, GL_NUM_INSTRUCTIONS_PER_PASS_ATI},
                      {&GlCapabilities::fragmentInstructionsTotal, GL_NUM_INSTRUCTIONS_TOTAL_ATI},
                      {&GlCapabilities::fragmentInterpolatorComponents, GL_NUM_INPUT_INTERPOLATOR_COMPONENTS_ATI},
                      {&GlCapabilities::fragmentLoopbackComponents, GL_NUM_LOOPBACK_COMPONENTS_ATI}});
    return true;
}

bool RenderContext::onVertexArrayRange() {
    // Range memory is allocated only when vertex buffers are enabled. The found line is reported
    // whether or not the allocation succeeds; vertexArrayRangeUsable records actual success.
    if (renderOptions.vertexBuffers) allocateRangeMemory();
    return true;
}

bool RenderContext::onVertexShader() {
    readLimits(caps, {{&GlCapabilities::vertexShaderInstructions, GL_MAX_OPTIMIZED_VERTEX_SHADER_INSTRUCTIONS_EXT},
                      {&GlCapabilities::vertexShaderVariants, GL_MAX_OPTIMIZED_VERTEX_SHADER_VARIANTS_EXT},
                      {&GlCapabilities::vertexShaderInvariants, GL_MAX_OPTIMIZED_VERTEX_SHADER_INVARIANTS_EXT},
                      {&GlCapabilities::vertexShaderLocalConstants,
                       GL_MAX_OPTIMIZED_VERTEX_SHADER_LOCAL_CONSTANTS_EXT},
                      {&GlCapabilities::vertexShaderLocals, GL_MAX_OPTIMIZED_VERTEX_SHADER_LOCALS_EXT}});
    return true;
}

// 8 MB of driver memory, asked for at priority 1.0 and again at 0.75.
void RenderContext::allocateRangeMemory() {
    // Without both entry points, the range memory stays unallocated and vertexArrayRangeUsable is
    // left as it was.
    if (!gl.AllocateMemoryNV || !gl.FreeMemoryNV) return;
    // The two zero arguments are the read and write frequencies; the last argument is the
    // priority.
    void* memory = gl.AllocateMemoryNV(kRangeMemoryBytes, 0.0f, 0.0f, 1.0f);
    if (!memory) memory = gl.AllocateMemoryNV(kRangeMemoryBytes, 0.0f, 0.0f, 0.75f);
    if (!memory) return;
    // rangeBase through rangeEnd is a bump region and rangeNext is its next free byte.
    // createVertexBuffer passes &rangeNext to each buffer, and chooseVertexBufferMode compares a
    // buffer's size with rangeEnd - rangeNext.
    rangeBase = static_cast<unsigned char*>(memory);
    rangeNext = rangeBase;
    rangeEnd = rangeBase + kRangeMemoryBytes;
    gl.VertexArrayRangeNV(kRangeMemoryBytes, rangeBase);
    gl.Enable(GL_VERTEX_ARRAY_RANGE_NV);
    // rangeEnabled mirrors the GL switch, so useVertexBuffer toggles it only when a buffer needs
    // the other setting.
    rangeEnabled = true;
    caps.vertexArrayRangeUsable = 1;
}

// Must run after detectExtensions, since it reads separateSpecular, multitexture,
// textureUnitCount, cubeMap and swapControl. It also fills maxLights, which initialiseSurfaceState
// uses to size the light slots.
void RenderContext::setInitialState() {
    gl.Disable(GL_LIGHTING);
    gl.Disable(GL_COLOR_MATERIAL);
    gl.Enable(GL_DITHER);
    gl.Enable(GL_NORMALIZE);
    // Sets the reference used whenever alpha testing is enabled: fragments with alpha of 0.5 or
    // more pass.
    gl.AlphaFunc(GL_GEQUAL, 0.5f);
    gl.Fogf(GL_FOG_DENSITY, 1.0f);
    gl.Fogi(GL_FOG_MODE, GL_LINEAR);

    // Zero global ambient with alpha 1, so only the lights and the material's own ambient
    // contribute.
    static const GLfloat kNoAmbient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, kNoAmbient);
    gl.LightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
    if (caps.separateSpecular) gl.LightModeli(GL_LIGHT_MODEL_COLOR_CONTROL_EXT, GL_SEPARATE_SPECULAR_COLOR_EXT);
    caps.maxLights = integerOf(GL_MAX_LIGHTS);

    for (int u = 0; u < caps.textureUnitCount; ++u) {
        // Without multitexture there is no unit switch, so each pass disables the coordinate array
        // of the one current unit.
        if (caps.multitexture) gl.ClientActiveTextureARB(static_cast<GLenum>(caps.textureUnits[u]));
        gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    caps.maxTextureSize = integerOf(GL_MAX_TEXTURE_SIZE);
    // maxCubeMapSize is queried only when cube maps were found; otherwise the report prints its
    // previous value.
    if (caps.cubeMap) caps.maxCubeMapSize = integerOf(GL_MAX_CUBE_MAP_TEXTURE_SIZE_EXT);
    if (caps.swapControl) gl.SwapIntervalEXT(renderOptions.vsync ? 1 : 0);

    gl.Disable(GL_LINE_STIPPLE);
    gl.LineWidth(1.0f);
    gl.Disable(GL_LINE_SMOOTH);
    gl.Hint(GL_FOG_HINT, GL_NICEST);

    // Written after every limit above is read, because the report prints them.
    writeCapabilityReport();

    // Goes through the cached state setters, so their caches start in step with GL.
    setRenderState(kDepthLessEqual, kWriteOn, kWriteOn, kCullBack, kBlendOpaque);
    setStencilTest(kStencilTestOff);
}

void RenderContext::writeCapabilityReport() const {
    logMessage(g_errorLog, "%s", "");
    logMessage(g_errorLog, "GL-Info:");
    logMessage(g_errorLog, "========");
    logLimits(caps, {{"Max_OpenGL-Lights", &GlCapabilities::maxLights},
                     {"Max_Multitexture-Layers", &GlCapabilities::textureUnitCount},
                     {"Max_Texturesize", &GlCapabilities::maxTextureSize},
                     {"Max_Cubemapsize", &GlCapabilities::maxCubeMapSize}});
    // The anisotropy maximum is a float, printed with one decimal.
    logSuccess(g_errorLog, "Max_Filteranistotropy: %.01f", static_cast<double>(caps.maxAnisotropy));
    // Limits belonging to extensions that were not found print their unqueried values.
    logLimits(caps, {{"Max_Register Combiners", &GlCapabilities::maxGeneralCombiners},
                     {"Max_Fragmentshader Components", &GlCapabilities::fragmentLoopbackComponents},
                     {"Max_Fragmentshader Constants", &GlCapabilities::fragmentConstants},
                     {"Max_Fragmentshader Instructions", &GlCapabilities::fragmentInstructionsPerPass},
                     {"Max_Fragmentshader Interpolators", &GlCapabilities::fragmentInterpolatorComponents},
                     {"Max_Fragmentshader Passes", &GlCapabilities::fragmentPasses},
                     {"Max_Fragmentshader Registers", &GlCapabilities::fragmentRegisters},
                     {"Max_Vertexshader Constants", &GlCapabilities::vertexShaderLocalConstants},
                     {"Max_Vertexshader Instructions", &GlCapabilities::vertexShaderInstructions},
                     {"Max_Vertexshader Invariants", &GlCapabilities::vertexShaderInvariants},
                     {"Max_Vertexshader Registers", &GlCapabilities::vertexShaderLocals},
                     {"Max_Vertexshader Variants", &GlCapabilities::vertexShaderVariants}});
    if (caps.compressedRgbFormat == GL_COMPRESSED_RGB_S3TC_DXT1_EXT) {
        logSuccess(g_errorLog, "Compressed Textureformat: %s", "RGB_S3TC_DXT1");
    }
    // Any other value, 0 included, gives null and the alpha format line is skipped.
    const char* alphaName = caps.compressedAlphaFormat == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT   ? "RGBA_S3TC_DXT1"
                            : caps.compressedAlphaFormat == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT ? "RGBA_S3TC_DXT3"
                            : caps.compressedAlphaFormat == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT ? "RGBA_S3TC_DXT5"
                                                                                             : nullptr;
    if (alphaName) logSuccess(g_errorLog, "Compressed Alphatextureformat: %s", alphaName);
    logMessage(g_errorLog, "%s", "");
}
