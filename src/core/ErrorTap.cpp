/*
 * Puts itself in front of the log's current sink for its lifetime and restores that sink on
 * destruction, so nested taps unwind in reverse order.
 */
#include "core/ErrorTap.h"

ErrorTap::ErrorTap(ErrorLog* errorLog) : log(errorLog) {
    if (!log) return;
    previousSink = log->currentSink();
    previousUser = log->currentSinkUser();
    log->setSink(&ErrorTap::take, this);
}

ErrorTap::~ErrorTap() {
    if (log) log->setSink(previousSink, previousUser);
}

void ErrorTap::take(void* user, const char* text, Severity severity) {
    auto* tap = static_cast<ErrorTap*>(user);
    // Only kError lines count; warnings pass through uncounted.
    if (severity == Severity::kError) {
        if (tap->errors == 0) tap->first = text;
        ++tap->errors;
    }
    if (tap->previousSink) tap->previousSink(tap->previousUser, text, severity);
}
