// GlCapabilities: what the driver offers, filled once by a RenderContext's
// extension detection and read by every choice between a fast path and a
// fallback (texture units, cube maps, compression, combiners, vertex buffers,
// fog coordinates, PN triangles, swap interval). The entry points themselves
// live in the GL table; a flag is set only when its extension is listed and
// every entry point the engine calls for it was found. Flags are 0 or 1.
#pragma once

struct GlCapabilities {
    static constexpr int kMaxTextureUnits = 4;

    // Limits.
    int textureUnitCount = 1;  // 1 to 4
    int textureUnits[kMaxTextureUnits] = {-1, -1, -1, -1};  // GL_TEXTURE0_ARB + u, -1 when absent
    int maxLights = 0;
    int maxTextureSize = 0;
    int maxCubeMapSize = 0;
    int maxGeneralCombiners = 0;
    float maxAnisotropy = 0.0f;
    // The driver rasterizes on the CPU (Mesa's llvmpipe or softpipe, and the like).
    int softwareRasterizer = 0;

    // GL_ATI_fragment_shader limits.
    int fragmentRegisters = 0;
    int fragmentConstants = 0;
    int fragmentPasses = 0;
    int fragmentInstructionsPerPass = 0;
    int fragmentInstructionsTotal = 0;
    int fragmentInterpolatorComponents = 0;
    int fragmentLoopbackComponents = 0;

    // GL_EXT_vertex_shader limits.
    int vertexShaderInstructions = 0;
    int vertexShaderVariants = 0;
    int vertexShaderInvariants = 0;
    int vertexShaderLocalConstants = 0;
    int vertexShaderLocals = 0;

    // Compressed formats chosen from the driver's list, 0 = none.
    int compressedRgbFormat = 0;    // DXT1
    int compressedAlphaFormat = 0;  // DXT5, else DXT3, else DXT1 with alpha

    // One flag per extension, in detection order.
    int multitexture = 0;
    int cubeMap = 0;
    int vertexWeighting = 0;
    int fogCoord = 0;
    int lodBias = 0;
    int anisotropicFilter = 0;
    int textureCompression = 0;
    int secondaryColour = 0;
    int separateSpecular = 0;
    int envAdd = 0;
    int blendColour = 0;
    int envCombine = 0;
    int envCombine4 = 0;
    int envDot3 = 0;
    int texgenEmboss = 0;
    int registerCombiners = 0;
    int fragmentShader = 0;
    int compiledArrays = 0;
    int drawRangeElements = 0;
    int vertexArrayRange = 0;        // the extension is listed
    int vertexArrayRangeUsable = 0;  // range memory was obtained and the range enabled
    int fences = 0;
    int vertexArrayObject = 0;
    int vertexShader = 0;
    int swapControl = 0;
    int pnTriangles = 0;
};
