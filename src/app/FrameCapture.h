// FrameCapture: saves every K-th drawn frame as a numbered 24-bit BMP
// ("frame00000.bmp", ...) in a directory, for headless runs and reference
// images. The pixel buffer is sized once per phase; frames are read through
// the phase's render context. Main thread.
#pragma once

#include <cstdint>
#include <memory>

class RenderContext;

class FrameCapture {
public:
    static constexpr int kMaxPath = 511;

    // dir "" disables capture. Creates the directory when missing.
    FrameCapture(const char* dir, int every);
    // Sizes the buffer for the context's screen.
    void beginPhase(const RenderContext& context);
    // Reads the context's back buffer and saves it when this turn's number is
    // due. context is the one given to beginPhase.
    void captureTurn(const RenderContext& context);
    int savedCount() const { return saved; }
    bool isEnabled() const { return enabled; }

private:
    bool enabled = false;
    char directory[kMaxPath + 1] = {};
    int every = 1;
    long turn = 0;
    int saved = 0;
    int width = 0;
    int height = 0;
    std::unique_ptr<uint32_t[]> pixels;  // bottom row first, red in the low byte
};
