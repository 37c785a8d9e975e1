// The script compiler on arbitrary bytes: commands of every parameter type,
// including one with all 32 slots, a small limit, and a walk over the result.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/ErrorLog.h"
#include "resources/VirtualFile.h"
#include "script/ScriptFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static so it lives across inputs; g_errorLog is pointed at it on every call, before the
    // compiler can report anything.
    static ErrorLog log(nullptr);  // formats every report, keeps nothing
    g_errorLog = &log;

    ScriptFile script;
    // Six definitions are registered below, one per reserved place.
    script.reserve(6);
    script.registerCommand("SetPhysics", {kParamFloat, kParamFloat});
    script.registerCommand("AddObject", {kParamInt, kParamString, kParamFloat});
    script.registerCommand("SetScreenMode", {kParamBool, kParamInt, kParamInt, kParamInt, kParamInt, kParamInt,
                                             kParamBool, kParamBool});
    script.registerCommand("SetText", {kParamString, kParamString});
    script.registerCommand("Go", {});
    // The values 0 to 3, repeated eight times, fill all 32 parameter slots.
    script.registerCommand("Many", {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3,
                                    0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3});

    auto file = VirtualFile::openMemory("fuzz.ini", data, size);
    // At most 20 commands are kept, and the check after the walk holds the script to that limit.
    script.compileFrom(*file, 20);
    int walked = 0;
    while (const ScriptCommand* c = script.next()) {
        // Each broken rule traps, so the fuzzer records it as a crash.
        if (c->commandId < 0 || c->commandId >= script.definitionCount()) __builtin_trap();
        for (int i = 0; i < c->parameterCount; ++i) {
            const ScriptCommand::Parameter& p = c->parameters[i];
            if (p.type == kParamString && std::strlen(p.stringValue) > ScriptCommand::kMaxStringLength) __builtin_trap();
            if (p.type == kParamFloat && p.floatValue != p.floatValue) __builtin_trap();  // never NaN
        }
        ++walked;
    }
    // The walk must see exactly commandCount commands and never more than the limit, and
    // countOf(1) cannot exceed that total.
    if (walked != script.commandCount() || walked > 20 || script.countOf(1) > walked) __builtin_trap();
    return 0;
}
