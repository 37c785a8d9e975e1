/*
 * An ErrorTap on a log counts the error lines logged while it lives and keeps the first one's
 * text; nested taps each see the same errors, warnings are not counted, and every line still
 * reaches the capture.
 */
#include "core/ErrorTap.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"

TEST(ErrorTap, CountsErrorsKeepsTheFirstAndPassesEveryLineOnWhileNested) {
    LogCapture capture;
    {
        ErrorTap outer(g_errorLog);
        logWarning(g_errorLog, "a warning is no error");
        {
            ErrorTap inner(g_errorLog);
            logError(g_errorLog, "first %d", 1);
            logError(g_errorLog, "second");
            EXPECT_EQ(inner.errorCount(), 2);
            EXPECT_EQ(inner.firstError(), "first 1");
        }
        EXPECT_EQ(outer.errorCount(), 2);
        EXPECT_EQ(outer.firstError(), "first 1");
    }
    // The taps are gone: the capture still takes lines, nobody counts them.
    logError(g_errorLog, "after");
    ASSERT_EQ(capture.lines().size(), 4u);
    EXPECT_EQ(capture.lines()[3].text, "after");
    // A tap on a null log reports zero.
    ErrorTap none(nullptr);
    EXPECT_EQ(none.errorCount(), 0);
}
