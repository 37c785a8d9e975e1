#include "core/ErrorLog.h"

#include <gtest/gtest.h>

#include <string>

#include "support/LogCapture.h"
#include "support/TempDir.h"

TEST(ErrorLog, LinesAreCutAt255CharactersAndPlainFormatsPassUnchanged) {
    LogCapture log;
    std::string longText(400, 'x');
    logError(g_errorLog, "%s", longText.c_str());
    logMessage(g_errorLog, "100 percent plain");
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0].text, std::string(255, 'x'));
    EXPECT_EQ(log.lines()[0].severity, Severity::kError);
    EXPECT_EQ(log.lines()[1].text, "100 percent plain");
    EXPECT_EQ(log.lines()[1].severity, Severity::kMessage);
}

TEST(ErrorLog, EachLineReachesTheFileAtOnceWithItsSeverity) {
    TempDir dir;
    std::string name = dir.file("errorlog.txt");
    ErrorLog log(name.c_str());
    logMessage(&log, "starting %d", 1);
    logSuccess(&log, "found");
    logWarning(&log, "missing");
    logError(&log, "failed");
    // Read while the log is still open: nothing waits in a buffer.
    EXPECT_EQ(dir.read("errorlog.txt"), "[M] starting 1\n[S] found\n[W] missing\n[E] failed\n");
}

TEST(ErrorLog, NullLogDropsMessagesAndAFilelessLogStillMirrorsAndCounts) {
    // Before start-up the global log is null: lines are dropped, neither
    // shown nor kept for a log made later. The capture is live the whole
    // time, as the last line shows.
    LogCapture capture;
    ErrorLog* const live = g_errorLog;
    g_errorLog = nullptr;
    testing::internal::CaptureStderr();
    logError(g_errorLog, "nobody hears %s", "this");
    logWarning(g_errorLog, "nor %d", 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    g_errorLog = live;
    logMessage(g_errorLog, "heard");
    ASSERT_EQ(capture.lines().size(), 1u) << capture.all();
    EXPECT_EQ(capture.lines()[0].text, "heard");

    ErrorLog fileless(nullptr);
    fileless.setMirrorToStderr(true);
    testing::internal::CaptureStderr();
    logWarning(&fileless, "kept %d", 7);
    logSuccess(&fileless, "found");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[W] kept 7\n[S] found\n");
    EXPECT_EQ(fileless.lineCount(), 2);
}
