// FrameGraph: the frame-time graph of the overlay. In the bottom right corner
// it shows the last kColumns frames of a FrameProfile as bars, oldest at the
// left, each bar stacked from the bottom by step in step order (each step in
// a colour of its own), over a translucent black panel, with a white line at
// the target frame time; the vertical scale reaches kScaleTargets times the
// target, taller bars are cut at the top. Above the panel the overlay's font
// names the newest and the longest frame time, the target and the colour of
// each step.
//
// Owns one vertex buffer of the render context and fixed arrays for every
// quad, made at construction, so drawing allocates nothing; the bars go out
// in one draw. Draw between Overlay::begin and Overlay::end. Main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "core/FrameProfile.h"
#include "overlay/ScreenQuad.h"

class Overlay;
class RenderContext;

class FrameGraph {
public:
    static constexpr int kColumns = 300;
    static constexpr float kScaleTargets = 2.5f;
    static constexpr float kDefaultTargetMs = 40.0f;  // for a target that is not a positive number
    // The panel in screen fractions.
    static constexpr float kLeft = 0.5f;
    static constexpr float kRight = 0.98f;
    static constexpr float kTop = 0.72f;
    static constexpr float kBottom = 0.95f;
    // Each step's colour, 0xAARRGGBB, in step order.
    static constexpr uint32_t kStepColours[FrameProfile::kStepCount] = {
        0xFFE0E040,  // update
        0xFF4080FF,  // scene
        0xFFA040E0,  // shadows
        0xFF40C040,  // terrain
        0xFFFF9020,  // effects
        0xFF40E0E0,  // overlay
        0xFFA0A0A0,  // swap
        0xFFFF3030,  // capture
        0xFF606060,  // other
    };
    static constexpr uint32_t kPanelColour = 0xA0000000;
    static constexpr uint32_t kLineColour = 0xFFFFFFFF;

    FrameGraph(RenderContext& context, int screenWidth, int screenHeight);
    ~FrameGraph();  // gives the buffer back to the context
    FrameGraph(const FrameGraph&) = delete;
    FrameGraph& operator=(const FrameGraph&) = delete;

    void draw(Overlay& overlay, const FrameProfile& profile, float targetMs);

private:
    static constexpr int kMaxQuads = kColumns * FrameProfile::kStepCount + 2;

    void addQuad(float x0, float y0, float x1, float y1, uint32_t colour);
    void drawLabels(Overlay& overlay, const FrameProfile& profile, float targetMs) const;

    RenderContext& context;
    int width;
    int height;
    int buffer;  // the render context's index, -1 when none could be made
    int quads = 0;
    std::unique_ptr<float[]> positions;
    std::unique_ptr<float[]> colours;
    std::unique_ptr<uint32_t[]> indices;
};
