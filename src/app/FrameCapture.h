// FrameCapture: saves every K-th drawn frame as a numbered 24-bit BMP
// ("frame00000.bmp", ...) in a directory, for headless runs and reference
// images, and hands every K-th frame of a phase to a video pipe when one is
// given. The pixel buffer is sized once per phase; a frame is read back once
// through the phase's render context, whoever takes it. Main thread.
#pragma once

#include <cstdint>
#include <memory>

class RenderContext;
class VideoPipe;

class FrameCapture {
public:
    static constexpr int kMaxPath = 511;

    FrameCapture() = default;
    // dir "" disables the BMPs. Creates the directory and its missing
    // parents; a directory that cannot be made, or a longer name, is logged
    // and said on standard error, and the capture has failed.
    FrameCapture(const char* dir, int every);
    // Sizes the buffer for the context's screen. video (null for none) takes
    // this phase's turns 0, K, 2K ... while it runs.
    void beginPhase(const RenderContext& context, VideoPipe* video = nullptr);
    // Reads the context's back buffer and saves it when this turn's number is
    // due. context is the one given to beginPhase.
    void captureTurn(const RenderContext& context);
    int savedCount() const { return saved; }
    bool isEnabled() const { return enabled; }
    // True when frames were asked for and some could not be saved (the first
    // failure is said on standard error at once).
    bool hasFailed() const { return failed; }
    const char* directoryName() const { return directory; }

private:
    void reportFailure(const char* what, int error);

    bool enabled = false;
    bool failed = false;
    char directory[kMaxPath + 1] = {};
    int every = 1;
    long turn = 0;        // counted over every phase, for the file numbers
    long phaseTurn = 0;   // counted from the phase's start, for the video
    int saved = 0;
    int width = 0;
    int height = 0;
    VideoPipe* video = nullptr;
    std::unique_ptr<uint32_t[]> pixels;  // bottom row first, red in the low byte
};
