// ErrorTap: counts the error lines the log takes while the tap lives and
// keeps the first of them, for an operation that must know whether anything
// it did failed (a reload that is undone when it logged an error). Every line
// still goes on to the sink that was installed before; the tap puts that sink
// back when it goes. Taps nest. Main thread, like the log.
#pragma once

#include <string>

#include "core/ErrorLog.h"

class ErrorTap {
public:
    explicit ErrorTap(ErrorLog* log);  // a null log counts nothing
    ~ErrorTap();
    ErrorTap(const ErrorTap&) = delete;
    ErrorTap& operator=(const ErrorTap&) = delete;

    int errorCount() const { return errors; }
    const std::string& firstError() const { return first; }  // "" while none came

private:
    static void take(void* user, const char* text, Severity severity);

    ErrorLog* log;
    ErrorLog::Sink previousSink = nullptr;
    void* previousUser = nullptr;
    int errors = 0;
    std::string first;
};
