// The --frame-log file: header, one row per frame as it is written, and a
// clean refusal of a file that cannot be made.
#include "app/FrameLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

// Shared by fakeClock, which the profile reads through setClock; the test moves it by hand before
// and inside each step, so every logged duration is an exact sum.
double fakeNow = 0.0;
double fakeClock() { return fakeNow; }

// Reads the file while the log may still be open, so the first check passes only if open writes
// the header straight to disk.
std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(FrameLog, RowsFollowTheFakeClockAndAreOnDiskAsTheyAreWritten) {
    TempDir dir;
    const std::string path = dir.file("frames.csv");
    FrameProfile profile;
    profile.setClock(fakeClock);
    FrameLog log;
    ASSERT_TRUE(log.open(path.c_str()));
    const std::string header =
        "loop,frame,show_ms,frame_ms,update_ms,scene_ms,shadows_ms,terrain_ms,effects_ms,overlay_ms,swap_ms,"
        "capture_ms,other_ms,scene\n";
    EXPECT_EQ(readAll(path), header);

    // Frame 0 runs from 50 to 74.625: scene 20, swap 4.5 and 0.125 outside any step, which the row
    // shows as other_ms, for 24.625 in all.
    fakeNow = 50.0;
    profile.beginFrame();
    double showMs = 1500.0;
    // beginFrame is not called again in the loop, yet frame 1 logs 21 + 4.5 + 0.125 = 25.625 ms,
    // so the expected rows need endFrame to start the next frame where the last one ended.
    for (int frame = 0; frame < 2; ++frame) {
        {
            FrameStepScope scene(&profile, FrameStep::kScene);
            fakeNow += 20.0 + frame;
        }
        {
            FrameStepScope swap(&profile, FrameStep::kSwap);
            fakeNow += 4.5;
        }
        fakeNow += 0.125;
        // Only frame 1 gets a scene; frame 0's row ends in -1, the value written when none was
        // set.
        if (frame == 1) profile.setScene(3);
        const FrameProfile::Record& record = profile.endFrame();
        log.write("Scene", frame, showMs, record);
        // Row 1's show_ms is 1500 + 24.625 = 1524.625.
        showMs += record.frameMs;
    }
    // Still open: both rows are in the file already.
    EXPECT_EQ(readAll(path), header +
                                 "Scene,0,1500.000,24.625,0.000,20.000,0.000,0.000,0.000,0.000,4.500,0.000,0.125,-1\n"
                                 "Scene,1,1524.625,25.625,0.000,21.000,0.000,0.000,0.000,0.000,4.500,0.000,0.125,3\n");
    log.close();
    log.write("Scene", 2, showMs, profile.current());  // closed: nothing
    const std::string text = readAll(path);
    // The header plus two rows; the write after close added nothing.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

TEST(FrameLog, AFileThatCannotBeMadeIsRefusedAndLogged) {
    LogCapture capture;
    TempDir dir;
    FrameLog log;
    // The parent directories do not exist; open must fail rather than make them.
    EXPECT_FALSE(log.open(dir.file("no/such/dir/frames.csv").c_str()));
    EXPECT_FALSE(log.isOpen());
    EXPECT_TRUE(capture.contains("Cannot write the frame log")) << capture.all();
    FrameProfile::Record record;
    // A default Record written to a log that never opened must neither crash nor make the file.
    log.write("Scene", 0, 0.0, record);  // refused: nothing happens
}

}  // namespace
