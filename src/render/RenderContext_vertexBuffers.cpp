// The render context's vertex buffers: the storage mode each buffer gets,
// the list that owns them, and the client state shared between them (locked
// compiled arrays, the vertex-array-range switch), which is set so that one
// buffer's state never leaks into the drawing of another.
#include <climits>

#include "core/ErrorLog.h"
#include "render/FreeSlots.h"
#include "render/RenderContext.h"
#include "gl/GlApi.h"

// Compiled arrays when asked for; with vertex buffers on, range memory when
// range, fences and memory are all there, then ATI object buffers (which win).
// A mode whose extension is missing, or range memory too short for the
// buffer, gives client arrays.
VertexStorage RenderContext::chooseVertexBufferMode(size_t bytes) const {
    VertexStorage mode = renderOptions.compiledArrays ? kStorageCompiledArrays : kStorageClientArrays;
    const bool range = caps.vertexArrayRange && caps.vertexArrayRangeUsable && caps.fences && rangeBase;
    if (renderOptions.vertexBuffers) {
        if (range) mode = kStorageRangeMemory;
        if (caps.vertexArrayObject) mode = kStorageObjectBuffer;
    }
    if (mode == kStorageCompiledArrays && !caps.compiledArrays) mode = kStorageClientArrays;
    if (mode == kStorageRangeMemory && (!range || bytes > static_cast<size_t>(rangeEnd - rangeNext))) {
        mode = kStorageClientArrays;
    }
    if (mode == kStorageObjectBuffer && !caps.vertexArrayObject) mode = kStorageClientArrays;
    return mode;
}

int RenderContext::createVertexBuffer(int usage, int count, const VertexArrays& arrays) {
    const size_t bytes = VertexBuffer::byteSizeOf(count, arrays);
    if (count < 0 || bytes > static_cast<size_t>(INT_MAX)) {
        logError(g_errorLog, "Vertex buffer of %d vertices refused", count);
        return -1;
    }
    return placeInFreeSlot(
        vertexBuffers, freeVertexBuffers,
        std::make_unique<VertexBuffer>(usage, chooseVertexBufferMode(bytes), count, arrays, caps, &rangeNext));
}

void RenderContext::releaseVertexBuffer(int index) {
    if (!vertexBuffer(index)) return;
    if (index == currentVertexBuffer) {
        // The GL arrays point into the buffer: nothing is current any more.
        if (arraysLocked) {
            gl.UnlockArraysEXT();
            arraysLocked = false;
        }
        currentVertexBuffer = -1;
    }
    vertexBuffers[static_cast<size_t>(index)].reset();
    freeVertexBuffers.push_back(index);
}

const VertexBuffer* RenderContext::vertexBuffer(int index) const {
    if (index < 0 || index >= static_cast<int>(vertexBuffers.size())) return nullptr;
    return vertexBuffers[static_cast<size_t>(index)].get();
}

bool RenderContext::updateVertexBuffer(int index, int count, const VertexArrays& arrays) {
    if (!vertexBuffer(index)) return false;
    vertexBuffers[static_cast<size_t>(index)]->update(count, arrays);
    return true;
}

bool RenderContext::useVertexBuffer(int index, bool positionsOnly) {
    if (!vertexBuffer(index)) return false;
    VertexBuffer& buffer = *vertexBuffers[static_cast<size_t>(index)];
    if (index == currentVertexBuffer && positionsOnly == currentPositionsOnly && !buffer.isDirty()) return true;
    currentVertexBuffer = index;
    currentPositionsOnly = positionsOnly;
    if (arraysLocked) {
        gl.UnlockArraysEXT();
        arraysLocked = false;
    }
    // Only range buffers may be drawn while the range is on.
    const bool wantRange = buffer.mode() == kStorageRangeMemory;
    if (wantRange != rangeEnabled) {
        if (wantRange) gl.Enable(GL_VERTEX_ARRAY_RANGE_NV);
        else gl.Disable(GL_VERTEX_ARRAY_RANGE_NV);
        rangeEnabled = wantRange;
    }
    buffer.pointArrays(positionsOnly);
    if (buffer.mode() == kStorageCompiledArrays && buffer.vertexCount() > 0) {
        gl.LockArraysEXT(0, buffer.vertexCount());
        arraysLocked = true;
    }
    buffer.markClean();
    return true;
}
