/*
 * Packs a mesh's vertex arrays into one float block, each present kind as a contiguous run
 * starting at offsets[kind], and points GL's client arrays at it. The block is owned heap memory,
 * or in range-memory mode the memory at *rangeNext, which the constructor moves past the block.
 * Object-buffer mode also copies the block into an ATI object buffer and falls back to client
 * arrays if that fails. update recopies at most count vertices; pointArrays enables only the kinds
 * present and sets texture coordinates per unit.
 */
#include "render/VertexBuffer.h"

#include <algorithm>
#include <cstring>

#include "core/ErrorLog.h"
#include "render/GlCapabilities.h"
#include "gl/GlApi.h"

namespace {

// The client-state array of each kind (texture sets share one per unit).
constexpr GLenum kGlArrays[VertexBuffer::kArrayCount] = {
    GL_VERTEX_ARRAY,           GL_COLOR_ARRAY,        GL_SECONDARY_COLOR_ARRAY_EXT, GL_NORMAL_ARRAY,
    GL_VERTEX_WEIGHT_ARRAY_EXT, GL_FOG_COORDINATE_ARRAY_EXT, GL_TEXTURE_COORD_ARRAY,   GL_TEXTURE_COORD_ARRAY,
    GL_TEXTURE_COORD_ARRAY,    GL_TEXTURE_COORD_ARRAY,
};

// Kinds past the fixed six index textureSets from kTextureSet0, one set per texture unit.
const float* arrayOf(const VertexArrays& arrays, int kind) {
    switch (kind) {
    case VertexBuffer::kPosition: return arrays.positions;
    case VertexBuffer::kColour: return arrays.colours;
    case VertexBuffer::kSecondaryColour: return arrays.secondaryColours;
    case VertexBuffer::kNormal: return arrays.normals;
    case VertexBuffer::kWeight: return arrays.weights;
    case VertexBuffer::kFogCoordinate: return arrays.fogCoordinates;
    default: return arrays.textureSets[kind - VertexBuffer::kTextureSet0];
    }
}

void setPointer(int kind, const float* pointer) {
    // Normal and fog pointers take no component count in GL; for them kComponents matters only for
    // sizes and offsets.
    const int components = VertexBuffer::kComponents[kind];
    switch (kind) {
    case VertexBuffer::kPosition: gl.VertexPointer(components, GL_FLOAT, 0, pointer); break;
    case VertexBuffer::kColour: gl.ColorPointer(components, GL_FLOAT, 0, pointer); break;
    case VertexBuffer::kSecondaryColour: gl.SecondaryColorPointerEXT(components, GL_FLOAT, 0, pointer); break;
    case VertexBuffer::kNormal: gl.NormalPointer(GL_FLOAT, 0, pointer); break;
    case VertexBuffer::kWeight: gl.VertexWeightPointerEXT(components, GL_FLOAT, 0, pointer); break;
    case VertexBuffer::kFogCoordinate: gl.FogCoordPointerEXT(GL_FLOAT, 0, pointer); break;
    default: gl.TexCoordPointer(components, GL_FLOAT, 0, pointer); break;
    }
}

}  // namespace

size_t VertexBuffer::byteSizeOf(int count, const VertexArrays& arrays) {
    size_t floatsPerVertex = 0;
    for (int kind = 0; kind < kArrayCount; ++kind) {
        if (arrayOf(arrays, kind)) floatsPerVertex += static_cast<size_t>(kComponents[kind]);
    }
    // A negative count gives 0 bytes; each kind present in arrays adds its kComponents to the
    // floats per vertex.
    return static_cast<size_t>(count > 0 ? count : 0) * floatsPerVertex * sizeof(float);
}

VertexBuffer::VertexBuffer(int usage, VertexStorage mode, int vertexCount, const VertexArrays& arrays,
                           const GlCapabilities& capabilities, unsigned char** rangeNext)
    : usageMode(usage), storageMode(mode), caps(capabilities), count(vertexCount > 0 ? vertexCount : 0) {
    // Offsets count floats: a 3-component kind over 10 vertices takes 30 floats, so the next
    // present kind starts at 30.
    int offset = 0;
    for (int kind = 0; kind < kArrayCount; ++kind) {
        // Absent kinds get -1, which copyArrays and pointArrays skip.
        offsets[kind] = arrayOf(arrays, kind) ? offset : -1;
        if (offsets[kind] >= 0) offset += count * kComponents[kind];
    }
    bytes = static_cast<size_t>(offset) * sizeof(float);

    if (storageMode == kStorageRangeMemory) {
        // In range memory the block belongs to the caller's region; nothing is owned, so nothing
        // is deleted.
        block = reinterpret_cast<float*>(*rangeNext);
    } else {
        ownedBlock.reset(new float[static_cast<size_t>(offset)]);
        block = ownedBlock.get();
    }
    // The copy comes first because NewObjectBufferATI takes its initial contents from block.
    copyArrays(count, arrays);
    if (storageMode == kStorageObjectBuffer) {
        const GLuint id = gl.NewObjectBufferATI(static_cast<GLsizei>(bytes), block, GL_STATIC_ATI);
        if (id != 0) {
            objectBufferId = static_cast<int>(id);
        } else {
            logWarning(g_errorLog, "No object buffer for %d vertices; drawing from client arrays", count);
            // The client block stays valid, so drawing continues from it directly.
            storageMode = kStorageClientArrays;
        }
    }
    // Only range mode consumes the caller's region; bytes covers only this buffer's floats.
    if (storageMode == kStorageRangeMemory) *rangeNext += bytes;
}

VertexBuffer::~VertexBuffer() {
    // objectBufferId is set only after a successful NewObjectBufferATI.
    if (objectBufferId >= 0) gl.FreeObjectBufferATI(static_cast<GLuint>(objectBufferId));
}

void VertexBuffer::update(int vertices, const VertexArrays& arrays) {
    // An update larger than the capacity is cut to count, with a warning once per buffer.
    if (vertices > count) {
        if (!reportedOverflow) {
            logWarning(g_errorLog, "Vertex buffer update of %d vertices cut to its %d vertices", vertices, count);
            reportedOverflow = true;
        }
        vertices = count;
    }
    // Negative counts copy nothing but still mark the buffer dirty.
    if (vertices < 0) vertices = 0;
    copyArrays(vertices, arrays);
}

// In range memory the driver may still read the old contents: flush first.
void VertexBuffer::copyArrays(int vertices, const VertexArrays& arrays) {
    if (storageMode == kStorageRangeMemory) gl.FlushVertexArrayRangeNV();
    for (int kind = 0; kind < kArrayCount; ++kind) {
        const float* source = arrayOf(arrays, kind);
        // A kind this buffer holds but the update leaves out keeps its old data.
        if (!source || offsets[kind] < 0) continue;
        const size_t size = static_cast<size_t>(vertices) * static_cast<size_t>(kComponents[kind]) * sizeof(float);
        float* target = block + offsets[kind];
        if (size > 0) std::memcpy(target, source, size);
        // Only usage 1 sends each changed run on to the object buffer, at its byte offset; other
        // usages update only the client copy.
        if (storageMode == kStorageObjectBuffer && usageMode == 1 && objectBufferId >= 0) {
            gl.UpdateObjectBufferATI(static_cast<GLuint>(objectBufferId),
                                     static_cast<GLuint>(static_cast<size_t>(offsets[kind]) * sizeof(float)),
                                     static_cast<GLsizei>(size), target, GL_PRESERVE_ATI);
        }
    }
    dirty = true;
}

void VertexBuffer::pointArray(unsigned kind, int components, const float* pointer) {
    // All texture sets map to one client-state array, told apart by the client active texture unit
    // set in pointArrays.
    const GLenum array = kGlArrays[kind];
    // Disabled first, so a null pointer leaves the kind switched off.
    gl.DisableClientState(array);
    if (!pointer) return;
    if (storageMode == kStorageObjectBuffer) {
        // The client pointer is cleared, and ArrayObjectATI makes GL read from the object buffer
        // at the kind's byte offset.
        setPointer(static_cast<int>(kind), nullptr);
        gl.ArrayObjectATI(array, components, GL_FLOAT, 0, static_cast<GLuint>(objectBufferId),
                          static_cast<GLuint>(static_cast<size_t>(offsets[kind]) * sizeof(float)));
    } else {
        setPointer(static_cast<int>(kind), pointer);
    }
    gl.EnableClientState(array);
}

void VertexBuffer::pointArrays(bool positionsOnly) {
    auto point = [this, positionsOnly](int kind) {
        // positionsOnly keeps positions and weights; every other kind is given null and so is
        // disabled.
        const bool wanted = !positionsOnly || kind == kPosition || kind == kWeight;
        pointArray(static_cast<unsigned>(kind), kComponents[kind],
                   wanted && offsets[kind] >= 0 ? block + offsets[kind] : nullptr);
    };
    point(kPosition);
    point(kColour);
    if (caps.secondaryColour) point(kSecondaryColour);
    point(kNormal);
    if (caps.vertexWeighting) {
        // Weighting is switched on again only when this buffer holds weights.
        gl.Disable(GL_VERTEX_WEIGHTING_EXT);
        point(kWeight);
        if (offsets[kWeight] >= 0) gl.Enable(GL_VERTEX_WEIGHTING_EXT);
    }
    if (caps.fogCoord) point(kFogCoordinate);
    // Without multitexture only texture set 0 is pointed, on the single unit.
    if (!caps.multitexture) {
        point(kTextureSet0);
        return;
    }
    // Clamped so that textureUnits[u] stays within its array.
    const int units = std::min(caps.textureUnitCount, GlCapabilities::kMaxTextureUnits);
    for (int u = 0; u < units; ++u) {
        // This selects the unit that the following texture coordinate calls address; it stays on
        // the last unit afterwards.
        gl.ClientActiveTextureARB(static_cast<GLenum>(caps.textureUnits[u]));
        point(kTextureSet0 + u);
    }
}
