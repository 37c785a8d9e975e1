/*
 * Draws a stacked frame-time graph: a panel, one column for each of the newest records with its
 * step times stacked upward, and a target line. All quads go into one untextured vertex buffer and
 * one draw call, after which the labels go through the Overlay's text. addQuad writes into the
 * arrays, which draw resets at each call.
 */
#include "overlay/FrameGraph.h"

#include <algorithm>
#include <cmath>

#include "overlay/Overlay.h"
#include "render/RenderContext.h"

namespace {

// The default ClipRect, used to clip every quad and to measure the step names.
const ClipRect kScreen;
// The screen-fraction gap between the labels and the panel top.
constexpr float kLabelGap = 0.005f;

}  // namespace

FrameGraph::FrameGraph(RenderContext& renderContext, int screenWidth, int screenHeight)
    : context(renderContext),
      width(screenWidth),
      height(screenHeight),
      positions(new float[kMaxQuads * 4 * 3]()),
      colours(new float[kMaxQuads * 4 * 4]()),
      indices(new uint32_t[kMaxQuads * 6]) {
    // Quad q's vertices 4q .. 4q + 3 are in strip order: two triangles.
    static const uint32_t kCorners[6] = {0, 1, 2, 2, 1, 3};
    for (int q = 0; q < kMaxQuads; ++q) {
        for (int i = 0; i < 6; ++i) indices[q * 6 + i] = static_cast<uint32_t>(q * 4) + kCorners[i];
    }
    VertexArrays arrays;
    arrays.positions = positions.get();
    arrays.colours = colours.get();
    buffer = context.createVertexBuffer(1, kMaxQuads * 4, arrays);
}

FrameGraph::~FrameGraph() { context.releaseVertexBuffer(buffer); }

void FrameGraph::addQuad(float x0, float y0, float x1, float y1, uint32_t colour) {
    ScreenQuad quad{x0, y0, x1, y1, 0.0f, 0.0f, 0.0f, 0.0f};
    // Once kMaxQuads are queued, further quads are dropped, as are quads the clip refuses.
    if (quads == kMaxQuads || !quad.clip(kScreen)) return;
    const size_t first = static_cast<size_t>(quads) * 4;
    quad.writePositions(positions.get() + first * 3, context.currentViewport());
    // Unpacks 0xAARRGGBB with each channel divided by 255. For example, 0x80FF0000 becomes red 1,
    // green 0, blue 0, alpha about 0.502.
    const float rgba[4] = {static_cast<float>(colour >> 16 & 255) / 255.0f,
                           static_cast<float>(colour >> 8 & 255) / 255.0f, static_cast<float>(colour & 255) / 255.0f,
                           static_cast<float>(colour >> 24) / 255.0f};
    float* c = colours.get() + first * 4;
    for (int v = 0; v < 4; ++v, c += 4) std::copy(rgba, rgba + 4, c);
    ++quads;
}

void FrameGraph::draw(Overlay& overlay, const FrameProfile& profile, float targetMs) {
    // A target that is zero, negative, NaN or infinite falls back to the default, which keeps
    // heightPerMs finite.
    if (!(targetMs > 0.0f) || !std::isfinite(targetMs)) targetMs = kDefaultTargetMs;
    // The panel height spans kScaleTargets targets. For example, with a 32 ms scale, an 8 ms step
    // fills a quarter of the panel.
    const float scaleMs = kScaleTargets * targetMs;
    const float heightPerMs = (kBottom - kTop) / scaleMs;
    const float columnWidth = (kRight - kLeft) / static_cast<float>(kColumns);
    const float pixel = 1.0f / static_cast<float>(std::max(height, 1));

    quads = 0;
    // The panel is queued first, so it comes before the columns in the index order.
    addQuad(kLeft, kTop, kRight, kBottom, kPanelColour);
    // The newest frame at the right edge.
    const int shown = std::min(profile.recordCount(), kColumns);
    for (int i = 0; i < shown; ++i) {
        const FrameProfile::Record& frame = profile.record(profile.recordCount() - shown + i);
        // Column i = shown - 1 ends at kRight, and each older frame sits one column width further
        // left.
        const float x1 = kRight - static_cast<float>(shown - 1 - i) * columnWidth;
        const float x0 = x1 - columnWidth;
        float y = kBottom;
        // Steps stack upward from the bottom and are clipped at kTop. Stacking stops once a column
        // reaches the top, and steps that are zero, negative or NaN are skipped.
        for (int s = 0; s < FrameProfile::kStepCount && y > kTop; ++s) {
            const float ms = frame.stepMs[static_cast<size_t>(s)];
            if (!(ms > 0.0f)) continue;
            const float top = std::max(kTop, y - ms * heightPerMs);
            addQuad(x0, top, x1, y, kStepColours[s]);
            y = top;
        }
    }
    const float lineY = kBottom - targetMs * heightPerMs;
    // A bar one pixel high, ending at the target's height.
    addQuad(kLeft, lineY - pixel, kRight, lineY, kLineColour);

    if (buffer >= 0 && quads > 0) {
        VertexArrays arrays;
        arrays.positions = positions.get();
        arrays.colours = colours.get();
        // No texture is bound on either unit, so only the vertex colours show. Nothing is drawn
        // when the buffer was not created.
        context.bindTexture(0, nullptr, 0);
        context.bindTexture(1, nullptr, 0);
        context.updateVertexBuffer(buffer, quads * 4, arrays);
        context.useVertexBuffer(buffer);
        context.drawTriangles(indices.get(), quads * 6);
    }
    drawLabels(overlay, profile, targetMs);
}

void FrameGraph::drawLabels(Overlay& overlay, const FrameProfile& profile, float targetMs) const {
    const Font* font = overlay.font();
    if (!font || !font->isLoaded()) return;
    const float line = font->lineHeight();
    float longest = 0.0f;
    const int shown = std::min(profile.recordCount(), kColumns);
    for (int i = profile.recordCount() - shown; i < profile.recordCount(); ++i) {
        longest = std::max(longest, profile.record(i).frameMs);
    }
    const float newest = shown > 0 ? profile.record(profile.recordCount() - 1).frameMs : 0.0f;
    // The summary sits two line heights above the panel and the step names one line height above
    // it.
    overlay.text(kLeft, kTop - 2.0f * line - kLabelGap, kLineColour, "frame %.1f ms, max %.1f ms, target %.1f ms",
                 static_cast<double>(newest), static_cast<double>(longest), static_cast<double>(targetMs));
    float x = kLeft;
    for (int s = 0; s < FrameProfile::kStepCount; ++s) {
        const char* name = FrameProfile::stepName(s);
        overlay.text(x, kTop - line - kLabelGap, kStepColours[s], "%s", name);
        // Each name is followed by a gap of two space widths.
        x += font->measureText(name, 0.0f, kScreen).width + 2.0f * font->glyphWidth(' ');
    }
}
