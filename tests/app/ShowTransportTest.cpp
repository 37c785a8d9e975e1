#include "app/ShowTransport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/InputDevice.h"
#include "platform/VirtualInput.h"
#include "world/WorldTimeline.h"

namespace {

using Action = ShowTransport::Action;

constexpr float kFrameMs = 40.0f;
constexpr float kTimer = -1.0f;

// Switches at 0, 8.01, 16 and 24 s: the one at 8.01 s lies between two turns of 40 ms.
WorldTimeline sampleTimeline() {
    WorldTimeline timeline;
    timeline.add(0, 0.0f, 0.0f, 1.0f);
    timeline.add(1, 8.01f, 1.0f, 1.0f);
    timeline.add(2, 16.0f, 1.0f, 1.0f);
    timeline.add(0, 24.0f, 1.0f, 1.0f);
    return timeline;
}

ShowTransport editing(float fixedMs) { return ShowTransport({true, fixedMs}); }

}  // namespace

// Where each seek key lands, from a show time placed on the clock.
TEST(ShowTransport, SeekKeysLandWhereTheyShould) {
    struct Case {
        const char* what;
        float fixedMs;
        double fromMs;
        Action action;
        bool shifted;
        float animSpeed;
        bool seeks;
        double toMs;
    };
    const Case cases[] = {
        {"forward 1 s", kFrameMs, 3000, Action::kForward, false, 25, true, 4000},
        {"forward 10 s", kFrameMs, 3000, Action::kForward, true, 25, true, 13000},
        {"back 1 s", kFrameMs, 3000, Action::kBack, false, 25, true, 2000},
        {"back 10 s stops at the start", kFrameMs, 3000, Action::kBack, true, 25, true, 0},
        {"to the start", kFrameMs, 12000, Action::kToStart, false, 25, true, 0},
        {"next switch lands on the first turn after it", kFrameMs, 3000, Action::kNextSwitch, false, 25, true, 8040},
        {"next switch on the timer lands on it", kTimer, 3000, Action::kNextSwitch, false, 25, true, 8010},
        {"next switch from a switch goes to the one after", kFrameMs, 8040, Action::kNextSwitch, false, 25, true,
         16000},
        {"no switch after the last", kFrameMs, 30000, Action::kNextSwitch, false, 25, false, 0},
        {"previous switch from within a scene", kFrameMs, 12000, Action::kPreviousSwitch, false, 25, true, 8040},
        {"previous switch from a switch goes to the one before", kFrameMs, 8040, Action::kPreviousSwitch, false, 25,
         true, 0},
        {"previous switch on the timer", kTimer, 16000, Action::kPreviousSwitch, false, 25, true, 8010},
        {"switch times follow the animation speed", kFrameMs, 3000, Action::kNextSwitch, false, 50, true, 4040},
        {"no animation speed, no switch reached", kFrameMs, 3000, Action::kNextSwitch, false, 0, false, 0},
    };
    const WorldTimeline timeline = sampleTimeline();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShowTransport transport = editing(c.fixedMs);
        transport.place(c.fromMs, 0.0f);
        const ShowTransport::Request r = transport.apply(c.action, c.shifted, timeline, c.animSpeed);
        EXPECT_EQ(r.seek, c.seeks);
        if (c.seeks) {
            EXPECT_DOUBLE_EQ(r.seekMs, c.toMs);
        }
        EXPECT_FALSE(r.reload);
        EXPECT_FALSE(transport.isPaused());
    }
}

// Turn by turn: what the World is handed, the show time shown and whether the
// frame is new. A paused show holds; a step moves exactly one turn; a seek's
// first frame is new even while paused.
TEST(ShowTransport, PauseHoldsStepMovesOneTurnSeekShowsItsFrame) {
    struct Step {
        float frameMs;
        double showMs;
        bool fresh;
        std::vector<Action> pressed;  // after the turn
        double seekMs;                // >= 0: the engine seeks there after the turn (its frame handed 40 ms)
    };
    const std::vector<Step> steps = {
        {0, 0, true, {}, -1},
        {40, 40, true, {Action::kPause}, -1},
        {0, 40, false, {}, -1},
        {0, 40, false, {Action::kStep}, -1},
        {40, 80, true, {}, -1},
        {0, 80, false, {}, -1},
        {0, 80, false, {}, 8000},
        {40, 8000, true, {}, -1},
        {0, 8000, false, {Action::kStep, Action::kStep}, -1},  // two steps in one turn are one
        {40, 8040, true, {}, -1},
        {0, 8040, false, {Action::kPause}, -1},
        {40, 8080, true, {Action::kStep}, -1},  // a step while playing pauses
        {0, 8080, false, {}, -1},
    };
    const WorldTimeline timeline = sampleTimeline();
    ShowTransport transport = editing(kFrameMs);
    transport.place(0.0, 0.0f);
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("turn " + std::to_string(i));
        const ShowTransport::Turn turn = transport.beginTurn();
        EXPECT_FLOAT_EQ(turn.frameMs, steps[i].frameMs);
        EXPECT_DOUBLE_EQ(turn.showMs, steps[i].showMs);
        EXPECT_EQ(turn.fresh, steps[i].fresh);
        for (Action a : steps[i].pressed) transport.apply(a, false, timeline, 25.0f);
        transport.endTurn(nullptr, kFrameMs, timeline, 25.0f);
        if (steps[i].seekMs >= 0) transport.place(steps[i].seekMs, kFrameMs);
    }
}

// On the timer the show moves by the measured frame times, but not by the
// time spent paused: a step and the resumed show move by the last frame
// time before the pause.
TEST(ShowTransport, OnTheTimerTimeSpentPausedIsNotCounted) {
    const WorldTimeline timeline = sampleTimeline();
    ShowTransport transport = editing(kTimer);
    transport.place(1000.0, 0.0f);
    const float measured[] = {16, 17, 500, 20, 400, 700, 18};
    const Action pressed[] = {Action::kReload, Action::kPause, Action::kStep, Action::kReload, Action::kPause,
                              Action::kReload, Action::kReload};
    const double shown[] = {1000, 1016, 1016, 1033, 1033, 1053, 1753};
    const float handed[] = {0, 16, 0, 17, 0, 20, 700};
    for (size_t i = 0; i < std::size(measured); ++i) {
        SCOPED_TRACE("turn " + std::to_string(i));
        const ShowTransport::Turn turn = transport.beginTurn();
        EXPECT_DOUBLE_EQ(turn.showMs, shown[i]);
        EXPECT_FLOAT_EQ(turn.frameMs, handed[i]);
        const ShowTransport::Request r = transport.apply(pressed[i], false, timeline, 25.0f);
        EXPECT_EQ(r.reload, pressed[i] == Action::kReload);
        transport.endTurn(nullptr, measured[i], timeline, 25.0f);
    }
}

// The keys arrive through the input device. Without --edit none of them does
// anything, and their presses stay queued for whoever else reads them.
TEST(ShowTransport, KeysWorkOnlyWithEdit) {
    VirtualInput& keys = VirtualInput::instance();
    const WorldTimeline timeline = sampleTimeline();
    for (bool enabled : {false, true}) {
        SCOPED_TRACE(enabled ? "--edit" : "without --edit");
        keys.releaseAllKeys();
        InputDevice input(640, 480, InputDevice::Polling::kManual);
        ShowTransport transport({enabled, kFrameMs});
        transport.place(3000.0, 0.0f);
        keys.setKey(kVkLeftShift, true);
        for (int i = 0; i < ShowTransport::kBindingCount; ++i) keys.setKey(ShowTransport::kBindings[i].key, true);
        input.pollKeyboard();
        transport.beginTurn();
        const ShowTransport::Request r = transport.endTurn(&input, kFrameMs, timeline, 25.0f);
        EXPECT_EQ(r.reload, enabled);
        EXPECT_EQ(r.seek, enabled);
        EXPECT_EQ(transport.isPaused(), enabled);
        if (enabled) {
            EXPECT_DOUBLE_EQ(r.seekMs, 8040.0);  // of several seeks in one turn the last counts
        }
        EXPECT_EQ(std::string(transport.statusText(1, 4.0f, "reloaded")).empty(), !enabled);
        EXPECT_EQ(input.wasKeyPressed(kVkSpace), !enabled);
        keys.releaseAllKeys();
    }
}

TEST(ShowTransport, StatusLineSaysTimeSceneFrameTimePauseAndReload) {
    const WorldTimeline timeline = sampleTimeline();
    ShowTransport transport = editing(kFrameMs);
    transport.place(8040.0, kFrameMs);
    EXPECT_STREQ(transport.statusText(1, 4.25f, "reloaded scene.ini 12:03:04"),
                 "8.040 s  scene 1  4.2 ms/frame  |  reloaded scene.ini 12:03:04");
    transport.apply(Action::kPause, false, timeline, 25.0f);
    EXPECT_STREQ(transport.statusText(1, 4.25f, nullptr), "8.040 s  scene 1  4.2 ms/frame  PAUSED");
}

// The transport keys leave the engine's own keys and the free camera's
// usual keys (arrows, letters) alone.
TEST(ShowTransport, KeysAreApartFromTheEnginesKeys) {
    const std::string help = ShowTransport::keyHelp();
    for (int i = 0; i < ShowTransport::kBindingCount; ++i) {
        const ShowTransport::Binding& b = ShowTransport::kBindings[i];
        SCOPED_TRACE(b.keyName);
        EXPECT_NE(b.key, kVkEscape);
        EXPECT_NE(b.key, kVkF1);
        EXPECT_NE(b.key, kVkF3);
        EXPECT_NE(b.key, kVkReturn);
        EXPECT_FALSE(b.key >= kVkLeft && b.key <= kVkDown);
        EXPECT_FALSE(b.key >= 'A' && b.key <= 'Z');
        EXPECT_FALSE(b.key >= '0' && b.key <= '9');
        EXPECT_NE(help.find(b.keyName), std::string::npos);
        for (int j = 0; j < i; ++j) EXPECT_NE(b.key, ShowTransport::kBindings[j].key);
    }
}
