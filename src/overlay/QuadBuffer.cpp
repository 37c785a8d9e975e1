/*
 * Owns one four-vertex buffer of the render context, zero-filled at construction. Each draw
 * refills it with the quad's positions for the current viewport and, when textured, its texture
 * coordinates.
 */
#include "overlay/QuadBuffer.h"

#include "render/RenderContext.h"

QuadBuffer::QuadBuffer(RenderContext& renderContext, bool withTexture)
    : context(renderContext), textured(withTexture) {
    const float zeros[12] = {};
    VertexArrays arrays;
    arrays.positions = zeros;
    if (textured) arrays.textureSets[0] = zeros;
    buffer = context.createVertexBuffer(1, 4, arrays);
}

QuadBuffer::~QuadBuffer() { context.releaseVertexBuffer(buffer); }

void QuadBuffer::draw(const ScreenQuad& quad) {
    // A buffer that could not be made draws nothing.
    if (buffer < 0) return;
    float positions[12];
    float coordinates[8];
    quad.writePositions(positions, context.currentViewport());
    VertexArrays arrays;
    arrays.positions = positions;
    if (textured) {
        quad.writeTextureCoordinates(coordinates);
        arrays.textureSets[0] = coordinates;
    }
    context.updateVertexBuffer(buffer, 4, arrays);
    context.useVertexBuffer(buffer);
    context.drawStripArray(4, 0);
}
