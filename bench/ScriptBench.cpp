// Script compiling: lines per second over a large script held in memory, and
// the whole cost of a scene-script sized compile on a fresh ScriptFile.
#include <benchmark/benchmark.h>

#include <string>

#include "resources/VirtualFile.h"
#include "script/ScriptFile.h"

namespace {

// Registers the four commands that makeScript emits, with parameter lists matching their argument
// counts; SetScreenMode, for example, takes eight. reserve(4) matches the four registrations.
void registerCommands(ScriptFile& script) {
    script.reserve(4);
    script.registerCommand("AddObject", {kParamInt, kParamString, kParamFloat, kParamInt});
    script.registerCommand("SetScreenMode", {kParamBool, kParamInt, kParamInt, kParamInt, kParamInt, kParamInt,
                                             kParamBool, kParamBool});
    script.registerCommand("SetFogging", {kParamBool, kParamBool, kParamInt, kParamInt, kParamFloat});
    script.registerCommand("SetPhysics", {kParamFloat, kParamFloat});
}

// lines lines in the mix of a real script: commands, comments, blank lines.
std::string makeScript(int lines, int* commandCount) {
    struct Line {
        const char* text;
        bool isCommand;
    };
    // Eight template lines used in turn, five of them commands. They include a trailing comment,
    // 0x- and $-prefixed numbers, leading spaces with a CRLF ending, a section line and an
    // exponent float.
    static const Line kLines[] = {
        {"AddObject(3, \"data/objects/landscape/tree_large.fob\", 12.5, 1)  ; a tree\n", true},
        {"; ---------------------------------------------------------------\n", false},
        {"SetScreenMode(false, 800, 600, 32, 24, 8, true, true)\n", true},
        {"\n", false},
        {"SetFogging(true, true, 0x808080, $404040, 1.0)\n", true},
        {"  SetPhysics (25.0, 9.81)\r\n", true},
        {"[Section]\n", false},
        {"AddObject(12, \"data/objects/ship.fob\", -1.25e2, 0)\n", true},
    };
    std::string text;
    *commandCount = 0;
    // Cycles through kLines, so 1000 lines give 125 cycles and 625 commands.
    for (int i = 0; i < lines; ++i) {
        const Line& line = kLines[i % 8];
        text += line.text;
        *commandCount += line.isCommand;
    }
    return text;
}

// Reuses one ScriptFile and one memory file, so only compiling is timed.
void BM_CompileLargeScript(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    int commands = 0;
    const std::string text = makeScript(lines, &commands);
    auto file = VirtualFile::openMemory("bench.ini", text.data(), text.size());
    ScriptFile script;
    registerCommands(script);
    for (auto _ : state) {
        // Rewinds so each compile reads the script from its first byte.
        file->seek(0, 0);
        // The command limit passed in is the exact number of commands in the text.
        if (!script.compileFrom(*file, commands)) state.SkipWithError("compile failed");
        benchmark::DoNotOptimize(script.commandCount());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    // An iteration-invariant rate multiplies lines by iterations and divides by elapsed time.
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CompileLargeScript)->Arg(1000)->Arg(10000);

// A scene.ini-sized script (limit 100) on a fresh ScriptFile, as the engine does it.
void BM_CompileSceneSizedScript(benchmark::State& state) {
    int commands = 0;
    const std::string text = makeScript(160, &commands);
    for (auto _ : state) {
        // The file and ScriptFile are made inside the loop, so setup and registration are timed
        // too.
        auto file = VirtualFile::openMemory("scene.ini", text.data(), text.size());
        ScriptFile script;
        registerCommands(script);
        // 160 lines are 20 cycles of 5 commands, so exactly 100 commands, which meets the limit of
        // 100.
        script.compileFrom(*file, 100);
        benchmark::DoNotOptimize(script.commandCount());
    }
    state.counters["lines/s"] = benchmark::Counter(160.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CompileSceneSizedScript);

}  // namespace
