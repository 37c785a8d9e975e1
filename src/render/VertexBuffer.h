// VertexBuffer: the per-vertex arrays of one mesh in a form the driver draws
// from. The arrays are stored one after another in one data block (not
// interleaved), each vertex count x components floats, in the order of
// VertexArrays below; absent arrays take no space.
//
// Four storage modes (VertexStorage): plain client arrays, compiled arrays
// (locked for the vertex count while current), an ATI object buffer holding a
// copy of the block, a piece of the render context's vertex-array-range memory.
// The render context chooses the mode, owns every buffer in its list and
// hands out indices; buffers live until the context is destroyed. Main
// thread only, with the context's GL context current.
#pragma once

#include <cstddef>
#include <memory>

#include "render/RenderModes.h"

struct GlCapabilities;

// The arrays of a vertex buffer; any pointer may be null (absent).
struct VertexArrays {
    const float* positions = nullptr;         // 3 per vertex
    const float* colours = nullptr;           // 4: red, green, blue, alpha
    const float* secondaryColours = nullptr;  // 3
    const float* normals = nullptr;           // 3
    const float* weights = nullptr;           // 1
    const float* fogCoordinates = nullptr;    // 1
    const float* textureSets[4] = {};         // 2 each, one set per texture unit
};

class VertexBuffer {
public:
    enum Array {
        kPosition,
        kColour,
        kSecondaryColour,
        kNormal,
        kWeight,
        kFogCoordinate,
        kTextureSet0,
        kArrayCount = kTextureSet0 + 4
    };
    static constexpr int kComponents[kArrayCount] = {3, 4, 3, 3, 1, 1, 2, 2, 2, 2};

    // Bytes a buffer of count vertices with these arrays takes.
    static size_t byteSizeOf(int count, const VertexArrays& arrays);

    // Lays the arrays out and fills them. Range memory takes its block at
    // rangeNext and advances it; the caller has checked that the block fits.
    // An object buffer that cannot be made leaves plain client arrays.
    VertexBuffer(int usage, VertexStorage mode, int count, const VertexArrays& arrays, const GlCapabilities& caps,
                 unsigned char** rangeNext);
    ~VertexBuffer();
    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;

    // Copies new contents of the first count vertices into the arrays the
    // buffer has (others are ignored). count is held to the created count.
    void update(int count, const VertexArrays& arrays);
    // Points the GL arrays at this buffer, enabling the arrays it has and
    // disabling the others (step 2 of making it current; the render context
    // handles locking and the range state around it). With positionsOnly the
    // positions (and vertex weights, which place them) alone.
    void pointArrays(bool positionsOnly = false);
    void markClean() { dirty = false; }

    VertexStorage mode() const { return storageMode; }
    int usage() const { return usageMode; }
    bool isDirty() const { return dirty; }
    int vertexCount() const { return count; }
    size_t byteSize() const { return bytes; }
    int arrayOffset(int array) const { return offsets[array]; }  // in floats, -1 when absent
    const float* data() const { return block; }
    int objectBuffer() const { return objectBufferId; }

private:
    void copyArrays(int vertices, const VertexArrays& arrays);
    void pointArray(unsigned array, int components, const float* pointer);

    int usageMode;
    VertexStorage storageMode;
    const GlCapabilities& caps;
    int objectBufferId = -1;
    bool dirty = true;
    bool reportedOverflow = false;
    int count;
    size_t bytes;
    float* block = nullptr;
    std::unique_ptr<float[]> ownedBlock;  // all but range memory
    int offsets[kArrayCount];
};
