// The modes the render context's state setters take. Every call names its
// mode; a code read from a file or script is turned into its mode once, where
// it is read. The values are the engine's mode codes; a value outside a
// table is stored by the setter without a GL call (see RenderContext).
#pragma once

enum DepthMode : int {
    kDepthOff = 1,
    kDepthLess = 2,
    kDepthLessEqual = 3,
    kDepthEqual = 4,
    kDepthGreaterEqual = 5,
    kDepthGreater = 6,
};

// Depth writes and colour writes.
enum WriteMode : int {
    kWriteOff = 1,
    kWriteOn = 2,
};

enum StencilTestMode : int {
    kStencilTestOff = 1,
    kStencilTestOn = 2,
};

// Where the stencil test passes: reference compared with the stored value.
enum StencilFunction : int {
    kStencilAlways = 1,
    kStencilEqual = 2,
    kStencilNotEqual = 3,
    kStencilGreater = 4,  // reference greater than the stored value
    kStencilLess = 5,
};

// What happens to the stored stencil value.
enum StencilOperation : int {
    kStencilZero = 0,
    kStencilKeep = 1,
    kStencilReplace = 2,
    kStencilIncrement = 3,
    kStencilDecrement = 4,
};

enum LightingMode : int {
    kLightingOff = 1,
    kLightingOn = 2,
};

enum FogMode : int {
    kFogOff = 1,
    kFogByDepth = 2,        // the fragment's depth as fog coordinate
    kFogByCoordinates = 3,  // per-vertex fog coordinates
};

enum CullMode : int {
    kCullOff = 1,
    kCullBack = 2,   // back faces are culled
    kCullFront = 3,  // front faces are culled
};

enum BlendMode : int {
    kBlendOpaque = 1,
    kBlendAlphaTest = 2,    // alpha-tested (alpha >= 0.5)
    kBlendTranslucent = 3,  // source alpha, one minus source alpha
    kBlendAdditive = 4,     // one, one; fog turns black
};

// Where a vertex buffer keeps its arrays.
enum VertexStorage : int {
    kStorageClientArrays = 0,
    kStorageCompiledArrays = 1,  // client arrays, locked while current
    kStorageObjectBuffer = 2,    // an ATI object buffer holding a copy
    kStorageRangeMemory = 3,     // a piece of the vertex-array-range memory
};
