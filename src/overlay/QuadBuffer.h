// QuadBuffer: a four-vertex buffer of the render context that draws one
// ScreenQuad at a time as a strip, with or without texture coordinates. The
// overlay's bars and each overlay image own one. The caller sets colour,
// textures and state; draw only fills the buffer and draws. Main thread.
#pragma once

#include "overlay/ScreenQuad.h"

class RenderContext;

class QuadBuffer {
public:
    QuadBuffer(RenderContext& context, bool textured);
    ~QuadBuffer();  // gives the buffer back to the context
    QuadBuffer(const QuadBuffer&) = delete;
    QuadBuffer& operator=(const QuadBuffer&) = delete;
    // Draws quad (already clipped) in the current viewport.
    void draw(const ScreenQuad& quad);

private:
    RenderContext& context;
    bool textured;
    int buffer;  // the render context's index, -1 when none could be made
};
