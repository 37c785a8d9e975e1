// ShowTransport: the keys of --edit over a playing show, and the show clock
// they move. Each turn of the scene loop asks beginTurn what to draw (the
// time to hand the World's frame, the show time the frame shows, and whether
// it shows a new moment or holds the last one) and after the swap hands
// endTurn the turn's time; endTurn reads the transport keys, moves the clock
// and tells the engine what to do: nothing, reload the show, or seek. The
// engine seeks the World as a run started there would be and puts the clock
// there with place.
//
// The clock. With a fixed frame time F the show time is kept as a whole
// number of turns, so every frame shows a multiple of F (seeks land on the
// first turn at or after their time, as --time does). On the timer it is the
// sum of the frame times of the turns that moved it. While paused, turns
// hold: the World is handed 0 ms, show time does not move, and a held frame
// is neither captured nor given sound, so a capture holds the frames a run
// without the pause would have and its sound stays in step with them. A
// step moves one turn (F, or on the timer the last frame time before the
// pause) and holds again; the first frame after a seek is always new.
//
// Without --edit no key does anything and no press is consumed: a visitor
// cannot pause an installation. The keys are chosen apart from the engine's
// own (Escape, F1, F3) and from the arrows and letters that SetControls
// gives the free camera. Main thread; nothing allocates after construction.
#pragma once

class InputDevice;
class WorldTimeline;

class ShowTransport {
public:
    static constexpr double kSmallStepMs = 1000.0;
    static constexpr double kLargeStepMs = 10000.0;  // with Shift
    static constexpr int kStatusCapacity = 200;

    enum class Action { kPause, kStep, kBack, kForward, kToStart, kPreviousSwitch, kNextSwitch, kReload };
    struct Binding {
        int key;              // virtual-key code
        Action action;
        const char* keyName;  // for --help and the README
        const char* what;
    };
    static const Binding kBindings[];
    static const int kBindingCount;
    // The lines --help adds for the keys.
    static const char* keyHelp();

    struct Options {
        bool enabled = false;        // --edit
        float fixedFrameMs = -1.0f;  // > 0: the run's fixed frame time, else the timer
    };
    struct Turn {
        float frameMs;  // what the World's frame is handed
        double showMs;  // the show time the frame shows
        bool fresh;     // a new moment (captured, its time counted); false: the last one held
    };
    struct Request {
        bool reload = false;
        bool seek = false;
        double seekMs = 0.0;  // the show time to seek to, >= 0
    };

    explicit ShowTransport(const Options& options);

    // The show now stands so that the next frame, handed frameMs, shows showMs.
    void place(double showMs, float frameMs);
    // The World was replaced where the show stands (a reload): the next
    // frame is handed frameMs; the show time and a pause stay as they were.
    void replace(float frameMs) { owedMs = frameMs; }
    Turn beginTurn();
    // After a turn, with its time (the fixed frame time or the measured one):
    // the transport keys pressed meanwhile (input may be null), then the clock
    // moves on unless paused. Seeks are reckoned from the current show time,
    // the scene switches from the timeline at animSpeed.
    Request endTurn(InputDevice* input, float turnMs, const WorldTimeline& timeline, float animSpeed);
    // One action as its key does (tests and endTurn); shifted: with Shift held.
    Request apply(Action action, bool shifted, const WorldTimeline& timeline, float animSpeed);

    bool isEnabled() const { return settings.enabled; }
    bool isPaused() const { return paused; }
    double showMs() const;
    // "12.340 s  scene 2  4.1 ms/frame  PAUSED  |  <reload>"; "" without --edit.
    // reloadText may be null.
    const char* statusText(int scene, float frameMs, const char* reloadText);

private:
    // Where a seek to ms lands: the first turn at or after it with a fixed frame time.
    double landingOf(double ms) const;
    // The show time of a switch's first frame; < 0 when no frame reaches it.
    double switchLanding(const WorldTimeline& timeline, int index, float animSpeed) const;
    double previousSwitch(const WorldTimeline& timeline, float animSpeed) const;
    double nextSwitch(const WorldTimeline& timeline, float animSpeed) const;

    Options settings;
    bool fixed;
    long turn = 0;            // fixed frame time: the turn the next frame shows
    double elapsedMs = 0.0;   // timer: the show time the next frame shows
    float owedMs = 0.0f;      // what the next frame is handed
    bool fresh = true;        // the next frame shows a new moment
    bool paused = false;
    bool stepPending = false;
    bool lastFresh = true;    // the turn that just ended showed a new moment
    float lastFreshMs = 0.0f; // timer: the time of the last turn that moved the show
    char status[kStatusCapacity + 1] = {};
};
