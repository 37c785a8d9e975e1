// FrameProfile: where the time of each frame goes. A frame is cut into named
// steps (FrameStep); every mark charges the time since the last one to the
// step that was running, so steps nest and are timed exclusively: a step
// entered inside another pauses it, and leaving it (FrameStepScope) resumes
// the outer one. Time outside every step is charged to kOther, so the steps
// of a frame add up to its whole time.
//
// Finished frames go into a ring of the last kHistory frames, made at
// construction: recording allocates nothing. The clock is a function giving
// milliseconds that never decrease (steady by default; the engine hands in
// its timer, tests a fake clock). Main thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

enum class FrameStep : uint8_t {
    kUpdate,   // time, timeline, cameras and animation
    kScene,    // the scene's clears and drawing passes
    kShadows,  // stencil shadow volumes
    kTerrain,
    kEffects,  // particles, glows and flares
    kOverlay,
    kSwap,     // waiting for the GL and the buffer swap
    kCapture,  // saving the frame and its sound
    kOther,    // everything else of the turn (input, messages)
};

class FrameProfile {
public:
    static constexpr int kStepCount = 9;
    static constexpr int kHistory = 512;  // frames kept for the graph

    // The frame times of one frame, in ms; the steps add up to frameMs.
    struct Record {
        float frameMs = 0.0f;
        std::array<float, kStepCount> stepMs{};
        int32_t scene = -1;  // the scene the frame drew; -1 none (the menu)
    };
    using Clock = std::function<double()>;

    FrameProfile();
    // A clock of its own (empty: the steady clock).
    void setClock(Clock clock);
    double now() const { return clock(); }

    // Short lower-case name of a step ("update", "scene", ...).
    static const char* stepName(FrameStep step);
    static const char* stepName(int index) { return stepName(static_cast<FrameStep>(index)); }

    // Starts the first frame of a run of frames: its steps at 0, kOther running.
    void beginFrame();
    // Charges the time since the last mark to the running step and makes
    // step the running one; returns the step that ran.
    FrameStep enter(FrameStep step);
    // Ends the frame: charges the running step, appends the frame to the
    // ring and returns it (valid until kHistory more frames end). The next
    // frame begins at once, with kOther running, so no time between two
    // frames is lost.
    const Record& endFrame();
    // Notes the scene the frame being timed draws.
    void setScene(int scene) { frame.scene = scene; }
    // Forgets every frame (a new loop begins).
    void clear();

    // The frame being timed (its steps so far).
    const Record& current() const { return frame; }
    // Frames in the ring, at most kHistory.
    int recordCount() const { return count; }
    // The ring's frames, 0 the oldest kept and recordCount() - 1 the newest.
    const Record& record(int index) const;

private:
    Clock clock;
    double frameStart = 0.0;
    double lastMark = 0.0;
    FrameStep running = FrameStep::kOther;
    Record frame;
    std::array<Record, kHistory> ring{};
    int next = 0;   // the slot the next frame goes into
    int count = 0;
};

// Enters step for its lifetime, then resumes the step that ran before. A
// null profile times nothing.
class FrameStepScope {
public:
    FrameStepScope(FrameProfile* profile, FrameStep step)
        : profile(profile), outer(profile ? profile->enter(step) : FrameStep::kOther) {}
    ~FrameStepScope() {
        if (profile) profile->enter(outer);
    }
    FrameStepScope(const FrameStepScope&) = delete;
    FrameStepScope& operator=(const FrameStepScope&) = delete;

private:
    FrameProfile* profile;
    FrameStep outer;
};
