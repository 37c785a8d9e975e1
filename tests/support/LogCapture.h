// LogCapture: installs a file-less ErrorLog as g_errorLog for the life of a
// test and keeps every line, so tests can check what was reported. Without a
// TextTable, language texts appear as their identifier followed by the
// arguments ("txt_FilenotFound [name]").
#pragma once

#include <string>
#include <vector>

#include "core/ErrorLog.h"

class LogCapture {
public:
    LogCapture();
    ~LogCapture();

    struct Line {
        std::string text;
        Severity severity;
    };
    const std::vector<Line>& lines() const { return captured; }
    // True when some line contains text.
    bool contains(const std::string& text) const;
    int count(const std::string& text) const;
    std::string all() const;
    void clear() { captured.clear(); }

private:
    static void sink(void* user, const char* text, Severity severity);
    ErrorLog log;
    ErrorLog* previous;
    std::vector<Line> captured;
};
