/*
 * Writes each log line as it comes. addLine cuts the text to kMaxLineLength characters, counts it,
 * writes it with its severity tag to the file and flushes, then copies it to stderr when asked and
 * hands it to the sink. The four log functions format into the same bounded buffer first, so long
 * lines are cut the same way on both paths.
 */
#include "core/ErrorLog.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

ErrorLog* g_errorLog = nullptr;

ErrorLog::ErrorLog(const char* fileName) {
    // A null or empty name keeps no file and leaves openErrorCode at 0, so isOpen is false and
    // openError reports nothing.
    if (!fileName || !fileName[0]) return;
    file = std::fopen(fileName, "wbe");  // e: not inherited by programs the engine starts
    // A failed fopen may leave errno at 0; EIO is used then, so a failed open never reads as no
    // error.
    if (!file) openErrorCode = errno ? errno : EIO;
}

ErrorLog::~ErrorLog() {
    if (file) std::fclose(file);
}

char ErrorLog::tagOf(Severity severity) {
    switch (severity) {
        case Severity::kSuccess: return 'S';
        case Severity::kWarning: return 'W';
        case Severity::kError: return 'E';
        case Severity::kMessage: break;
    }
    return 'M';
}

void ErrorLog::addLine(const char* text, Severity severity) {
    if (!text) text = "";
    char line[kMaxLineLength + 1];
    // A 300-character text keeps its first 255 characters.
    std::snprintf(line, sizeof line, "%s", text);
    ++linesWritten;
    if (file) {
        std::fprintf(file, "[%c] %s\n", tagOf(severity), line);
        std::fflush(file);
    }
    if (mirrorToStderr) std::fprintf(stderr, "[%c] %s\n", tagOf(severity), line);
    if (sink) sink(sinkUser, line, severity);
}

void ErrorLog::setSink(Sink newSink, void* user) {
    sink = newSink;
    sinkUser = user;
}

namespace {

void formatAndAdd(ErrorLog* log, Severity severity, const char* format, va_list args) {
    if (!log) return;
    char line[ErrorLog::kMaxLineLength + 1];
    std::vsnprintf(line, sizeof line, format ? format : "", args);
    log->addLine(line, severity);
}

}  // namespace

#define HV_DEFINE_LOG_FUNCTION(name, severity)            \
    void name(ErrorLog* log, const char* format, ...) {   \
        va_list args;                                     \
        va_start(args, format);                           \
        formatAndAdd(log, severity, format, args);        \
        va_end(args);                                     \
    }

HV_DEFINE_LOG_FUNCTION(logMessage, Severity::kMessage)
HV_DEFINE_LOG_FUNCTION(logSuccess, Severity::kSuccess)
HV_DEFINE_LOG_FUNCTION(logWarning, Severity::kWarning)
HV_DEFINE_LOG_FUNCTION(logError, Severity::kError)
