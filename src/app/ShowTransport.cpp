/*
 * Keeps the show clock of an edited run and turns the --edit keys into pauses, steps, seeks and
 * reload requests. beginTurn hands out and clears what the next frame is owed. endTurn consumes
 * key presses through apply, then advances the clock unless paused. place resets the owed time
 * after the engine seeks. With a fixed frame time the clock is a turn counter times that time; on
 * the timer it is an accumulated sum of milliseconds, and showMs reads whichever applies.
 */
#include "app/ShowTransport.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/InputDevice.h"
#include "platform/VirtualInput.h"
#include "world/World.h"
#include "world/WorldTimeline.h"

namespace {

// Example: at 5000 ms, a switch landing at 4999.8 ms counts neither as previous nor as next.
constexpr double kSameTimeMs = 0.5;  // show times closer than this are one moment

}  // namespace

const ShowTransport::Binding ShowTransport::kBindings[] = {
    {kVkSpace, Action::kPause, "Space", "pause / resume"},
    {kVkTab, Action::kStep, "Tab", "step one frame while paused (pauses while playing)"},
    {kVkComma, Action::kBack, ",", "back 1 s (10 s with Shift)"},
    {kVkPeriod, Action::kForward, ".", "forward 1 s (10 s with Shift)"},
    {kVkHome, Action::kToStart, "Home", "to the show's start"},
    {kVkPageUp, Action::kPreviousSwitch, "Page Up", "to the previous scene switch"},
    {kVkPageDown, Action::kNextSwitch, "Page Down", "to the next scene switch"},
    {kVkF5, Action::kReload, "F5", "reload the show now"},
};
const int ShowTransport::kBindingCount = static_cast<int>(std::size(kBindings));

const char* ShowTransport::keyHelp() {
    // The text is built on the first call and kept for the program's life, so the returned pointer
    // stays valid.
    static const std::string text = [] {
        std::string t = "keys with --edit:\n";
        for (const Binding& b : kBindings) {
            std::string line = "  " + std::string(b.keyName);
            // Each key column is padded or cut to 14 characters, so "  Space" gains seven spaces.
            line.resize(14, ' ');
            t += line + b.what + "\n";
        }
        return t;
    }();
    return text.c_str();
}

ShowTransport::ShowTransport(const Options& options)
    : settings(options), fixed(options.fixedFrameMs > 0.0f) {}

double ShowTransport::showMs() const {
    // Example: with a fixed 20 ms frame, turn 51 shows 1020 ms.
    return fixed ? static_cast<double>(turn) * static_cast<double>(settings.fixedFrameMs) : elapsedMs;
}

void ShowTransport::place(double ms, float frameMs) {
    if (fixed) {
        turn = World::turnAt(static_cast<float>(ms / 1000.0), settings.fixedFrameMs);
    } else {
        elapsedMs = ms;
    }
    // A pause survives a seek, but a pending step is dropped.
    owedMs = frameMs;
    fresh = true;
    stepPending = false;
}

ShowTransport::Turn ShowTransport::beginTurn() {
    const Turn t{owedMs, showMs(), fresh};
    // Stored for endTurn, which may count this turn's time on the timer only if the turn was
    // fresh.
    lastFresh = fresh;
    owedMs = 0.0f;
    return t;
}

ShowTransport::Request ShowTransport::endTurn(InputDevice* input, float turnMs, const WorldTimeline& timeline,
                                              float animSpeed) {
    Request request;
    if (settings.enabled && input) {
        const bool shifted = input->isKeyDown(kVkShift);
        for (const Binding& b : kBindings) {
            // Each press is consumed in this loop. apply never moves the clock, so every seek in
            // one turn is reckoned from the same show time. The last seek wins, and a reload
            // request stays set.
            while (input->wasKeyPressed(b.key)) {
                const Request r = apply(b.action, shifted, timeline, animSpeed);
                request.reload = request.reload || r.reload;
                if (r.seek) request = {request.reload, true, r.seekMs};
            }
        }
    }
    // A held turn's time is not the show's: on the timer the show moves by
    // the time of the last turn that showed a new moment.
    if (lastFresh) lastFreshMs = turnMs;
    // This check comes after the keys, so Space stops the clock at the end of the turn it was
    // pressed in. A held turn owes nothing and repeats the moment.
    if (paused && !stepPending) {
        fresh = false;
        return request;
    }
    // A step or a playing turn moves by the fixed frame time. On the timer it moves by
    // lastFreshMs, so a step during a pause moves by the last time measured before it.
    float ms = settings.fixedFrameMs;
    if (fixed) {
        ++turn;
    } else {
        ms = lastFreshMs;
        elapsedMs += ms;
    }
    owedMs += ms;
    fresh = true;
    stepPending = false;
    return request;
}

ShowTransport::Request ShowTransport::apply(Action action, bool shifted, const WorldTimeline& timeline,
                                            float animSpeed) {
    Request r;
    const double now = showMs();
    const double step = shifted ? kLargeStepMs : kSmallStepMs;
    switch (action) {
        case Action::kPause:
            paused = !paused;
            stepPending = false;
            break;
        case Action::kStep:
            // Tab while playing only pauses. While paused it lets endTurn move one turn, then hold
            // again.
            if (paused) {
                stepPending = true;
            } else {
                paused = true;
            }
            break;
        case Action::kBack:
            // A back step near the start seeks to 0. A forward step is not bounded by the show's
            // length.
            r = {false, true, std::max(0.0, now - step)};
            break;
        case Action::kForward:
            r = {false, true, now + step};
            break;
        case Action::kToStart:
            r = {false, true, 0.0};
            break;
        case Action::kPreviousSwitch:
            r = {false, true, previousSwitch(timeline, animSpeed)};
            break;
        case Action::kNextSwitch: {
            const double to = nextSwitch(timeline, animSpeed);
            // With no later switch the key does nothing, rather than seek to -1.
            if (to >= 0.0) r = {false, true, to};
            break;
        }
        case Action::kReload:
            r.reload = true;
            break;
    }
    return r;
}

double ShowTransport::landingOf(double ms) const {
    if (!fixed) return ms;
    const long t = World::turnAt(static_cast<float>(ms / 1000.0), settings.fixedFrameMs);
    return static_cast<double>(t) * static_cast<double>(settings.fixedFrameMs);
}

double ShowTransport::switchLanding(const WorldTimeline& timeline, int index, float animSpeed) const {
    if (!(animSpeed > 0.0f)) return -1.0;
    // Switch times are on the timeline's scaled clock.
    const double ms = static_cast<double>(timeline.at(index).time) / (static_cast<double>(animSpeed) * 0.04);
    return landingOf(std::max(0.0, ms));
}

// The latest switch whose first frame lies before now; the show's start when none does.
double ShowTransport::previousSwitch(const WorldTimeline& timeline, float animSpeed) const {
    const double now = showMs();
    double best = 0.0;
    for (int i = 0; i < timeline.count(); ++i) {
        const double at = switchLanding(timeline, i, animSpeed);
        // Landings within kSameTimeMs of now count as now, so repeated presses walk back one
        // switch each.
        if (at >= 0.0 && at < now - kSameTimeMs) best = std::max(best, at);
    }
    return best;
}

// The earliest switch whose first frame lies after now; -1 when none does.
double ShowTransport::nextSwitch(const WorldTimeline& timeline, float animSpeed) const {
    const double now = showMs();
    double best = -1.0;
    for (int i = 0; i < timeline.count(); ++i) {
        const double at = switchLanding(timeline, i, animSpeed);
        if (at > now + kSameTimeMs && (best < 0.0 || at < best)) best = at;
    }
    return best;
}

const char* ShowTransport::statusText(int scene, float frameMs, const char* reloadText) {
    if (!settings.enabled) return "";
    // snprintf cuts the text to kStatusCapacity characters. The separator appears only for a
    // non-empty reloadText.
    std::snprintf(status, sizeof status, "%.3f s  scene %d  %.1f ms/frame%s%s%s", showMs() / 1000.0, scene,
                  static_cast<double>(frameMs), paused ? "  PAUSED" : "", reloadText && reloadText[0] ? "  |  " : "",
                  reloadText ? reloadText : "");
    return status;
}
