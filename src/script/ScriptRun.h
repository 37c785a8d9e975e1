// runScript: the one way a command script is run. Registers the script's
// commands, compiles it (from a file name through the archive, or from an
// open file) and lets apply walk the commands in file order, also when
// compiling stopped at a faulty line: the commands above it apply. Returns
// whether the script compiled without fault.
#pragma once

#include "script/ScriptFile.h"

class VirtualFile;

inline bool compileScript(ScriptFile& script, const char* fileName, int limit) {
    return script.compile(fileName, limit);
}
inline bool compileScript(ScriptFile& script, VirtualFile& file, int limit) { return script.compileFrom(file, limit); }

// Source: a const char* file name or a VirtualFile&.
template <class Target, class Source>
bool runScript(Target& target, Source&& source, int limit, void (*registerCommands)(ScriptFile&),
               void (*apply)(Target&, ScriptFile&)) {
    ScriptFile script;
    registerCommands(script);
    const bool compiled = compileScript(script, source, limit);
    apply(target, script);
    return compiled;
}
