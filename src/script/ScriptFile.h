// ScriptFile: the compiler every command script goes through (engine.ini,
// scene.ini, specialfx.ini, setup.ini). It knows nothing about what commands
// mean: its user reserves and registers the command names it accepts, each
// with typed parameters, compiles one file and walks the commands in file
// order with next, acting on each by its id. Used once, on the main thread:
// create, reserve, register, compile, walk, destroy.
//
// Line grammar. A line feed, carriage return, ';' or the end of the text ends
// a line in every state, so ';' starts a comment. Spaces and tabs lead; the
// command name runs up to a space, tab or '('; everything up to and including
// the first '(' is skipped; then each parameter skips spaces, tabs, commas and
// '(' and takes the token up to the next comma. A line that ends before its
// command is complete adds nothing; what follows the last parameter is
// ignored. Lines are counted from 0, one per physical line; the text a line
// hands the grammar (up to its ';') may be at most kMaxLineLength characters.
//
// Failure contract: compile returns false after logging txt_SyntaxError
// (unknown name), txt_WrongParams (missing or malformed parameter, over-long
// line) with the line number, or txt_ScripttooLong (more commands than the
// limit). The commands compiled before the failing line stay and next hands
// them out; users act on them whether compile failed or not.
#pragma once

#include <initializer_list>
#include <memory>

#include "script/CommandDefinition.h"
#include "script/ScriptCommand.h"

class VirtualFile;

class ScriptFile {
public:
    static constexpr int kMaxLineLength = 255;

    ScriptFile();
    ~ScriptFile();
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;

    // Makes room for exactly count definitions and drops any registered before.
    void reserve(int count);
    // Appends a definition, e.g. registerCommand("SetPhysics", {kParamFloat, kParamFloat}),
    // and returns its id (0, 1, 2, ... in registration order). A full table, an
    // empty or over-long name, more than 32 parameters or an unknown type code
    // is logged and gives -1.
    int registerCommand(const char* name, std::initializer_list<int> parameterTypes);

    // Logs txt_CompileScript, opens fileName through the Archive and compiles
    // it, keeping at most limit commands. A file that cannot be opened (the
    // open reports it) gives false and no commands.
    bool compile(const char* fileName, int limit);
    // Compiles an open file from its current position (no txt_CompileScript).
    bool compileFrom(VirtualFile& file, int limit);

    int commandCount() const { return cmdCount; }
    int definitionCount() const { return defCount; }
    // Number of compiled commands with this id.
    int countOf(int commandId) const;
    // The next compiled command in file order, or null after the last.
    const ScriptCommand* next();

private:
    enum class LineResult { kNothing, kCommand, kSyntaxError, kWrongParams };

    LineResult parseLine(const char* line, ScriptCommand& command) const;
    int findDefinition(const char* name, int length) const;

    int defCount = 0;
    int defCapacity = 0;
    std::unique_ptr<CommandDefinition[]> definitions;
    int cmdCount = 0;
    int cmdCapacity = 0;  // the limit plus one slot for the line that would overflow it
    std::unique_ptr<ScriptCommand[]> commands;
    int cursor = 0;
};
