#include "core/ErrorLog.h"

#include <cstdarg>
#include <cstring>

ErrorLog* g_errorLog = nullptr;

ErrorLog::ErrorLog(const char* fileName) {
    if (fileName && fileName[0]) file = std::fopen(fileName, "wbe");  // e: not inherited by programs the engine starts
}

ErrorLog::~ErrorLog() {
    if (file) std::fclose(file);
}

char ErrorLog::tagOf(uint32_t colour) {
    switch (colour) {
        case kSuccess: return 'S';
        case kWarning: return 'W';
        case kError: return 'E';
        default: return 'M';
    }
}

void ErrorLog::addLine(const char* text, uint32_t colour) {
    if (!text) text = "";
    char line[kMaxLineLength + 1];
    std::snprintf(line, sizeof line, "%s", text);
    ++linesWritten;
    if (file) {
        std::fprintf(file, "[%c] %s\n", tagOf(colour), line);
        std::fflush(file);
    }
    if (mirrorToStderr) std::fprintf(stderr, "[%c] %s\n", tagOf(colour), line);
    if (sink) sink(sinkUser, line, colour);
}

void ErrorLog::setSink(Sink newSink, void* user) {
    sink = newSink;
    sinkUser = user;
}

namespace {

void formatAndAdd(ErrorLog* log, uint32_t colour, const char* format, va_list args) {
    if (!log) return;
    char line[ErrorLog::kMaxLineLength + 1];
    std::vsnprintf(line, sizeof line, format ? format : "", args);
    log->addLine(line, colour);
}

}  // namespace

#define HV_DEFINE_LOG_FUNCTION(name, colour)              \
    void name(ErrorLog* log, const char* format, ...) {   \
        va_list args;                                     \
        va_start(args, format);                           \
        formatAndAdd(log, colour, format, args);          \
        va_end(args);                                     \
    }

HV_DEFINE_LOG_FUNCTION(logMessage, ErrorLog::kMessage)
HV_DEFINE_LOG_FUNCTION(logSuccess, ErrorLog::kSuccess)
HV_DEFINE_LOG_FUNCTION(logWarning, ErrorLog::kWarning)
HV_DEFINE_LOG_FUNCTION(logError, ErrorLog::kError)
