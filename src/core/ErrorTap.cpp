#include "core/ErrorTap.h"

#include <utility>

ErrorTap::ErrorTap(ErrorLog* errorLog) : log(errorLog) {
    if (!log) return;
    previousSink = log->currentSink();
    log->setSink([this](const char* text, Severity severity) { take(text, severity); });
}

ErrorTap::~ErrorTap() {
    if (log) log->setSink(std::move(previousSink));
}

void ErrorTap::take(const char* text, Severity severity) {
    if (severity == Severity::kError) {
        if (errors == 0) first = text;
        ++errors;
    }
    if (previousSink) previousSink(text, severity);
}
