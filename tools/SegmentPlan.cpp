/*
 * Turns a SegmentPlan into per-segment engine commands. split divides the range of turns, then
 * segmentDir, engineArguments and engineEnvironment give each segment's folder, argument vector
 * and environment, and shellLine joins the last two into one quoted shell line.
 */
#include "tools/SegmentPlan.h"

#include <algorithm>
#include <cstdio>

// 10 turns from 100 in 3 segments: share 3, longer 1, giving {100,4}, {104,3}, {107,3}; asking for
// 8 segments of 5 turns gives 5 of one turn.
std::vector<Segment> SegmentPlan::split(long firstTurn, long turns, int count) {
    std::vector<Segment> result;
    if (turns <= 0) return result;
    const long n = std::clamp<long>(count, 1, turns);
    const long share = turns / n;
    const long longer = turns % n;
    long at = firstTurn;
    for (long i = 0; i < n; ++i) {
        const long length = share + (i < longer ? 1 : 0);
        result.push_back({at, length});
        at += length;
    }
    return result;
}

std::string SegmentPlan::timeOf(long turn, float frameMs) {
    char text[64];
    // %.9g keeps the digits the division needs: turn 250 at 40 ms gives "10".
    std::snprintf(text, sizeof text, "%.9g", double(turn) * double(frameMs) / 1000.0);
    return text;
}

std::string SegmentPlan::shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        // "it's" becomes 'it'\''s': close the quote, an escaped quote, reopen.
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

std::string SegmentPlan::segmentDir(size_t index) const {
    char name[32];
    std::snprintf(name, sizeof name, "/segment-%04zu", index);
    return workDir + name;
}

std::string SegmentPlan::segmentLog(size_t index) const { return segmentDir(index) + ".log"; }

std::vector<std::string> SegmentPlan::engineArguments(size_t index) const {
    const Segment& s = segments[index];
    char frameTime[32];
    std::snprintf(frameTime, sizeof frameTime, "%.9g", double(frameMs));
    std::vector<std::string> a = {engine, "--start", "--no-lock", "--frame-ms", frameTime};
    // --time is omitted for a segment starting at turn 0.
    if (s.firstTurn > 0) a.insert(a.end(), {"--time", timeOf(s.firstTurn, frameMs)});
    a.insert(a.end(), {"--frames", std::to_string(s.turns)});
    // Size is passed only when the plan sets a width; otherwise the engine keeps the show's own
    // mode.
    if (width > 0) a.insert(a.end(), {"--size", std::to_string(width) + "x" + std::to_string(height)});
    if (anisotropy > 0) {
        char level[32];
        std::snprintf(level, sizeof level, "%.9g", anisotropy);
        a.insert(a.end(), {"--anisotropy", level});
    }
    a.insert(a.end(), {"--capture", segmentDir(index)});
    return a;
}

std::vector<std::pair<std::string, std::string>> SegmentPlan::engineEnvironment() const {
    std::vector<std::pair<std::string, std::string>> e = {
        {"HALVORINE_PATH", installDir}, {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}};
    // LP_NUM_THREADS is set only when runRender chose a share, i.e. for local renders.
    if (renderThreads > 0) e.emplace_back("LP_NUM_THREADS", std::to_string(renderThreads));
    return e;
}

std::string SegmentPlan::shellLine(size_t index) const {
    // Assignments before the command: a quoted word is never taken for one.
    std::string line;
    for (const auto& [name, value] : engineEnvironment()) line += name + "=" + shellQuoted(value) + " ";
    const std::vector<std::string> words = engineArguments(index);
    for (size_t i = 0; i < words.size(); ++i) line += (i ? " " : "") + shellQuoted(words[i]);
    return line;
}
