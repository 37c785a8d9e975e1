// halvorine-tool: the asset tool. The dispatcher (ToolDispatcher) picks the
// subcommand; each group of subcommands lives in its own file.
#include <cstdio>

#include "core/ErrorLog.h"
#include "resources/TextTable.h"
#include "tools/ToolDispatcher.h"
#include "tools/ToolTexts.h"

namespace {

// Warnings and errors of the engine code go to stderr.
void printProblem(void*, const char* text, Severity severity) {
    if (isProblem(severity)) std::fprintf(stderr, "halvorine-tool: %s\n", text);
}

}  // namespace

int main(int argc, char** argv) {
    ErrorLog log(nullptr);
    log.setSink(printProblem, nullptr);
    g_errorLog = &log;
    // Messages in the engine's words: its language texts, wherever the tool runs.
    TextTable texts;
    loadToolTexts(&texts);
    g_textTable = &texts;
    const int result = runTool(argc, argv);
    g_textTable = nullptr;
    g_errorLog = nullptr;
    return result;
}
