// The mode codes the render context's state setters take, with names. The
// values are the codes scripts and object files use, so a number read from a
// file can be passed on as it is; a value outside a table is stored by the
// setter without a GL call (see RenderContext).
#pragma once

enum DepthMode : int {
    kDepthOff = 1,
    kDepthLess = 2,
    kDepthLessEqual = 3,
    kDepthEqual = 4,
    kDepthGreaterEqual = 5,
    kDepthGreater = 6,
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
