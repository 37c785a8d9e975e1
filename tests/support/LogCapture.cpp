/*
 * Redirects the global error log to a file-less ErrorLog for the life of the object and records
 * each line with its severity. The constructor saves the previous g_errorLog and the destructor
 * restores it, so nested captures must end in reverse order.
 */
#include "support/LogCapture.h"

LogCapture::LogCapture() : log(nullptr), previous(g_errorLog) {
    // sink is static; passing this as the user pointer routes each line back to this object.
    log.setSink(&LogCapture::sink, this);
    g_errorLog = &log;
}

LogCapture::~LogCapture() { g_errorLog = previous; }

void LogCapture::sink(void* user, const char* text, Severity severity) {
    static_cast<LogCapture*>(user)->captured.push_back({text, severity});
}

bool LogCapture::contains(const std::string& text) const { return count(text) > 0; }

int LogCapture::count(const std::string& text) const {
    int n = 0;
    // Counts lines, not occurrences: a line holding text twice adds one.
    for (const Line& l : captured) n += l.text.find(text) != std::string::npos;
    return n;
}

std::string LogCapture::all() const {
    std::string out;
    for (const Line& l : captured) out += l.text + "\n";
    return out;
}
