// ErrorLog: the engine's single sink for progress notices, capability reports,
// warnings and errors. One per process (g_errorLog), created first at start-up
// and destroyed late in shutdown. Every line is written through to the log file
// at once with its severity tag, so a crash loses nothing; nothing is kept in
// memory. Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>

#if defined(__GNUC__)
#define HV_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define HV_PRINTF(fmtIndex, firstArg)
#endif

// How bad a line is; its tag in the log file is M, S, W or E.
enum class Severity : uint8_t {
    kMessage,  // progress notices
    kSuccess,  // a capability found
    kWarning,  // a capability missing, or something the run works around
    kError,    // a failure
};

// Warnings and errors: what tools show and checks count.
inline bool isProblem(Severity severity) { return severity == Severity::kWarning || severity == Severity::kError; }

class ErrorLog {
public:
    static constexpr int kMaxLineLength = 255;  // longer lines are cut

    // A test or tool hook that sees every finished line.
    using Sink = void (*)(void* user, const char* text, Severity severity);

    // Truncates and opens fileName; null keeps no file (tests, tools). A file
    // that cannot be created keeps no file either: isOpen and openError say so.
    explicit ErrorLog(const char* fileName);
    ~ErrorLog();
    ErrorLog(const ErrorLog&) = delete;
    ErrorLog& operator=(const ErrorLog&) = delete;

    // Takes one finished line; writes "[M] text" (M, S, W or E) and flushes.
    void addLine(const char* text, Severity severity);

    void setSink(Sink sink, void* user);
    Sink currentSink() const { return sink; }
    void* currentSinkUser() const { return sinkUser; }
    void setMirrorToStderr(bool mirror) { mirrorToStderr = mirror; }
    int lineCount() const { return linesWritten; }
    bool isOpen() const { return file != nullptr; }
    // Why the file could not be created (an errno value), 0 otherwise.
    int openError() const { return openErrorCode; }

    static char tagOf(Severity severity);

private:
    FILE* file = nullptr;
    Sink sink = nullptr;
    void* sinkUser = nullptr;
    bool mirrorToStderr = false;
    int linesWritten = 0;
    int openErrorCode = 0;
};

// The process-wide error log; null before start-up creates it (messages are then dropped).
extern ErrorLog* g_errorLog;

// Format (cut at 255 characters) and pass to log->addLine. A null log drops the line.
// These take the engine's own fixed formats; texts from the language file go
// through reportText (resources/TextReport.h), which checks their conversions.
void logMessage(ErrorLog* log, const char* format, ...) HV_PRINTF(2, 3);
void logSuccess(ErrorLog* log, const char* format, ...) HV_PRINTF(2, 3);
void logWarning(ErrorLog* log, const char* format, ...) HV_PRINTF(2, 3);
void logError(ErrorLog* log, const char* format, ...) HV_PRINTF(2, 3);
