// The frame-time graph read back from Mesa: stacked step colours, the panel,
// the target line and a hitch at the right edge.
#include "overlay/FrameGraph.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "overlay/Overlay.h"
#include "render/RenderContext.h"
#include "support/GlTestContext.h"
#include "support/LogCapture.h"

namespace {

double fakeNow = 0.0;
double fakeClock() { return fakeNow; }

// Pixel (x, y) counted from the top, 0xRRGGBB.
uint32_t rgbAt(const GlTestContext& ctx, int x, int y) { return ctx.readPixel(x, ctx.height() - 1 - y) & 0xFFFFFF; }

bool near(uint32_t got, uint32_t want, int tolerance = 6) {
    for (int shift : {16, 8, 0}) {
        if (std::abs(int(got >> shift & 255) - int(want >> shift & 255)) > tolerance) return false;
    }
    return true;
}

uint32_t stepColour(FrameStep step) { return FrameGraph::kStepColours[static_cast<size_t>(step)] & 0xFFFFFF; }

TEST(FrameGraphMesa, StepsStackUpToTheirTimesUnderTheTargetLine) {
    LogCapture log;
    // 1000 x 1000: the panel is pixels 500..980 x 720..950, 92 pixels to the 40 ms target.
    GlTestContext ctx(1000, 1000);
    HV_REQUIRE_GL(ctx);
    RenderContext rc(1000, 1000, 8);
    Overlay overlay(rc, 1000, 1000);
    FrameGraph graph(rc, 1000, 1000);

    // Every frame: update 10 ms, scene 20 ms; the newest one adds a 100 ms capture.
    FrameProfile profile;
    profile.setClock(fakeClock);
    profile.beginFrame();
    for (int i = 0; i < FrameGraph::kColumns + 20; ++i) {
        {
            FrameStepScope update(&profile, FrameStep::kUpdate);
            fakeNow += 10.0;
        }
        {
            FrameStepScope scene(&profile, FrameStep::kScene);
            fakeNow += 20.0;
        }
        if (i == FrameGraph::kColumns + 19) {
            FrameStepScope capture(&profile, FrameStep::kCapture);
            fakeNow += 100.0;
        }
        profile.endFrame();
    }

    rc.clearColour(0xFFFFFFFF);
    overlay.begin();
    graph.draw(overlay, profile, 40.0f);
    overlay.end();

    // 2.3 pixels a millisecond up from the bottom at 950: update to 927, scene to 881, the line at 858.
    const int x = 700;
    EXPECT_TRUE(near(rgbAt(ctx, x, 945), stepColour(FrameStep::kUpdate))) << std::hex << rgbAt(ctx, x, 945);
    EXPECT_TRUE(near(rgbAt(ctx, x, 931), stepColour(FrameStep::kUpdate))) << std::hex << rgbAt(ctx, x, 931);
    EXPECT_TRUE(near(rgbAt(ctx, x, 923), stepColour(FrameStep::kScene))) << std::hex << rgbAt(ctx, x, 923);
    EXPECT_TRUE(near(rgbAt(ctx, x, 885), stepColour(FrameStep::kScene))) << std::hex << rgbAt(ctx, x, 885);
    EXPECT_TRUE(near(rgbAt(ctx, x, 857), 0xFFFFFF)) << std::hex << rgbAt(ctx, x, 857);  // the target line
    // Above the bars the panel darkens the white frame; outside it the frame is untouched.
    const uint32_t panel = rgbAt(ctx, x, 870);
    EXPECT_TRUE(near(panel, 0x5F5F5F, 3)) << std::hex << panel;
    EXPECT_TRUE(near(rgbAt(ctx, 495, 900), 0xFFFFFF, 2));
    EXPECT_TRUE(near(rgbAt(ctx, x, 955), 0xFFFFFF, 2));
    // The newest frame at the right edge: its capture stacks on top, cut at the panel's top.
    EXPECT_TRUE(near(rgbAt(ctx, 979, 860), stepColour(FrameStep::kCapture))) << std::hex << rgbAt(ctx, 979, 860);
    EXPECT_TRUE(near(rgbAt(ctx, 979, 722), stepColour(FrameStep::kCapture))) << std::hex << rgbAt(ctx, 979, 722);
    EXPECT_TRUE(near(rgbAt(ctx, 979, 715), 0xFFFFFF, 2));
    EXPECT_FALSE(near(rgbAt(ctx, 975, 860), stepColour(FrameStep::kCapture)));
}

}  // namespace
