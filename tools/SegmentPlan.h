// SegmentPlan: a render's range of turns split into segments, one engine
// process each, and the command line of each: the engine headless (SDL's
// offscreen video and dummy audio), past the menu, without the
// single-instance lock, on the fixed frame time, started at the segment's
// first turn (--time on that turn, which the engine maps back to it) and
// capturing its turns as numbered BMP files in the segment's folder. The
// command lines are argument vectors; shellLine quotes one for a shell, for
// runners that take command lines (job scripts, --print-jobs).
#pragma once

#include <string>
#include <utility>
#include <vector>

struct Segment {
    long firstTurn = 0;
    long turns = 0;
};

struct SegmentPlan {
    std::string engine;       // the engine program
    std::string installDir;   // absolute, given to the engine as HALVORINE_PATH
    std::string workDir;      // absolute; segment k renders into workDir/segment-kkkk
    float frameMs = 40.0f;
    int width = 0;            // 0: the show's own mode
    int height = 0;
    double anisotropy = 0.0;  // the engine's --anisotropy, 0: the engine chooses
    int renderThreads = 0;    // LP_NUM_THREADS for each engine, 0 leaves Mesa's default
    std::vector<Segment> segments;

    // turns turns from firstTurn in `count` segments of equal length (the
    // first ones one turn longer when it does not divide); never more
    // segments than turns.
    static std::vector<Segment> split(long firstTurn, long turns, int count);
    // Seconds that name this turn exactly for the engine's --time.
    static std::string timeOf(long turn, float frameMs);
    // Single quotes around text, each quote inside written as '\'' : a shell
    // reads it back as exactly text.
    static std::string shellQuoted(const std::string& text);

    std::string segmentDir(size_t index) const;
    std::string segmentLog(size_t index) const;
    std::vector<std::string> engineArguments(size_t index) const;
    std::vector<std::pair<std::string, std::string>> engineEnvironment() const;
    // `NAME='VALUE' ... 'ENGINE' 'ARGUMENT' ...` for a POSIX shell.
    std::string shellLine(size_t index) const;
};
