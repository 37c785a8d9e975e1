// FrameLog: the --frame-log file, one CSV row per frame of each loop under a
// header line: loop, frame (from 0 in each loop), show_ms (the time the frame
// shows: the sum of the frame times handed to the loop before it, from the
// start position in the show), frame_ms (the turn's measured time) and the
// time of each step of the turn (FrameProfile), all in milliseconds, then
// scene (the scene the frame drew, -1 in the menu). Each row
// is flushed as it is written, so a run cut short leaves a valid file of the
// frames so far. Nothing is written unless open succeeded. Main thread.
#pragma once

#include <cstdio>

#include "core/FrameProfile.h"

class FrameLog {
public:
    FrameLog() = default;
    ~FrameLog();
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;

    // Creates (or truncates) fileName and writes the header line; false,
    // logged, when the file cannot be written.
    bool open(const char* fileName);
    bool isOpen() const { return file != nullptr; }
    // One row. A failed write is logged once and ends the log.
    void write(const char* loop, long frame, double showMs, const FrameProfile::Record& record);
    void close();

private:
    void fail();

    FILE* file = nullptr;
    char name[512] = {};
};
