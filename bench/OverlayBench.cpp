// The overlay's per-frame path: five HUD statistics lines of about 45
// characters, formatted, laid out, clipped and queued with their shadows,
// then drawn in one batch (on the stub GL table, so the engine's own work is
// what is measured).
#include <benchmark/benchmark.h>

#include <vector>

#include "core/Settings.h"
#include "overlay/Overlay.h"
#include "render/RenderContext.h"
#include "resources/VirtualFile.h"
#include "support/FontFixtures.h"

namespace {

void BM_HudTextFrame(benchmark::State& state) {
    g_settings.setDefaults();
    RenderContext rc(1024, 768, 0);
    Overlay overlay(rc, 1024, 768);
    // Every printable code a 6 x 10 cell of an 8 x 2560 glyph image.
    std::vector<TestGlyph> glyphs;
    for (int c = 32; c < 256; ++c) glyphs.push_back({c, 0, 6, (c - 32) * 11, (c - 32) * 11 + 10, 1});
    const Bytes bytes = encodeFont(8, 2560, glyphs, std::vector<uint8_t>(8 * 2560, 255));
    auto file = VirtualFile::openMemory("hud.fnt", bytes.data(), bytes.size());
    overlay.setFont("hud.fnt");  // not on disk: replaced by the memory font below
    overlay.font()->load(*file);
    int frame = 0;
    for (auto _ : state) {
        overlay.begin();
        for (int line = 0; line < 5; ++line) {
            overlay.text(0.01f, 0.02f + 0.03f * static_cast<float>(line), 0xFFFFFFFF,
                         "Frame %d  objects %d/%d  polygons %d  ms %.2f", frame, 12, 40, 123456, 16.67);
        }
        overlay.end();
        ++frame;
    }
    state.counters["lines/s"] = benchmark::Counter(5.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HudTextFrame);

}  // namespace
