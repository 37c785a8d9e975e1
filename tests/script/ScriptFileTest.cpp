/*
 * Tests compiling line-based command scripts from memory, from files and through the archive. Each
 * test reserves slots, registers the commands with typed parameters, compiles text up to a command
 * limit, then reads the commands back one by one with next. describe turns each command into a
 * short string for comparison. runCases compiles each case into a fresh ScriptFile with its own
 * log capture and checks the single expected error line. Errors are logged as message keys with
 * the line number in brackets, counted from zero and including blank and comment lines.
 */
#include "script/ScriptFile.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <string>
#include <vector>

#include "resources/Archive.h"
#include "resources/VirtualFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

// Indexed by commandId, so the order must match the order of registration in registerTestCommands.
const char* const kNames[] = {"SetPhysics", "AddObject", "SetInts", "SetFlag", "SetText", "Go"};

// A ScriptFile with the commands the cases use.
void registerTestCommands(ScriptFile& script) {
    // reserve must come before registerCommand: RefusesBadRegistrations shows registration refused
    // before reserve and beyond the reserved count.
    script.reserve(6);
    script.registerCommand("SetPhysics", {kParamFloat, kParamFloat});
    script.registerCommand("AddObject", {kParamInt, kParamString, kParamFloat});
    script.registerCommand("SetInts", {kParamInt, kParamInt});
    script.registerCommand("SetFlag", {kParamBool});
    script.registerCommand("SetText", {kParamString});
    script.registerCommand("Go", {});
}

// The memory file's name, test.ini, appears in the too-long error.
bool compileText(ScriptFile& script, const std::string& text, int limit) {
    auto file = VirtualFile::openMemory("test.ini", text.data(), text.size());
    return script.compileFrom(*file, limit);
}

// "SetPhysics f25 f9.81" for each command next hands out.
std::vector<std::string> describe(ScriptFile& script) {
    std::vector<std::string> out;
    // Loops until next returns null, so calling describe uses up the script's commands.
    while (const ScriptCommand* c = script.next()) {
        std::string s = kNames[c->commandId];
        for (int i = 0; i < c->parameterCount; ++i) {
            const ScriptCommand::Parameter& p = c->parameters[i];
            char buffer[300];
            switch (p.type) {
                case kParamBool: std::snprintf(buffer, sizeof buffer, " b%d", p.boolValue); break;
                case kParamInt: std::snprintf(buffer, sizeof buffer, " i%d", p.intValue); break;
                // %.9g prints enough digits to tell floats apart: 9.81 stored as a float prints as
                // 9.81000042.
                case kParamFloat: std::snprintf(buffer, sizeof buffer, " f%.9g", p.floatValue); break;
                // Reached by kParamString, the only other type registered here.
                default: std::snprintf(buffer, sizeof buffer, " s'%s'", p.stringValue); break;
            }
            s += buffer;
        }
        out.push_back(s);
    }
    return out;
}

struct CompileCase {
    const char* what;
    std::string text;
    bool compiles;
    std::vector<std::string> commands;
    const char* error;  // the one error line expected, or null
    // Twenty commands unless a case sets its own limit.
    int limit = 20;
};

void runCases(const std::vector<CompileCase>& cases) {
    for (const CompileCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A capture per case, so each case's log starts empty.
        LogCapture log;
        ScriptFile script;
        registerTestCommands(script);
        EXPECT_EQ(compileText(script, c.text, c.limit), c.compiles);
        EXPECT_EQ(describe(script), c.commands);
        if (c.error) {
            // Exactly one line, which must be the expected error and logged as an error.
            ASSERT_EQ(log.lines().size(), 1u) << log.all();
            EXPECT_EQ(log.lines()[0].text, c.error);
            EXPECT_EQ(log.lines()[0].severity, Severity::kError);
        } else {
            EXPECT_TRUE(log.lines().empty()) << log.all();
        }
    }
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

TEST(ScriptFileTest, CompilesTheGrammarExamples) {
    // 25.0 prints as f25, and 9.81 as its float value.
    const std::string physics = "SetPhysics f25 f9.81000042";
    std::string twentyOne;
    std::vector<std::string> firstTwenty;
    // Twenty-one lines against the limit of 20: the first twenty are kept, the error names the
    // file and the limit, and the compile returns false.
    for (int i = 0; i < 21; ++i) {
        twentyOne += "SetInts(" + std::to_string(i) + ", 0)\n";
        if (i < 20) firstTwenty.push_back("SetInts i" + std::to_string(i) + " i0");
    }
    // Text between the name and the parenthesis is ignored and a semicolon starts a comment. Names
    // are case-sensitive; too few values is an error, while extra values are dropped. Hex digits
    // stop at the first non-digit (0x80zz gives 128). Only lower-case "true", or text that starts
    // with it, is true; yes, True and 1 are false. Repeated commas count as one.
    runCases({
        {"plain", "SetPhysics(25.0, 9.81)", true, {physics}, nullptr},
        {"space before (", "SetPhysics (25.0,9.81)", true, {physics}, nullptr},
        {"text before ( and comment", "  SetPhysics xyz(25.0, 9.81) ; note", true, {physics}, nullptr},
        {"lower-case name", "setphysics(25.0, 9.81)", false, {}, "txt_SyntaxError [0]"},
        {"one value", "SetPhysics(25.0)", false, {}, "txt_WrongParams [0]"},
        {"three values", "SetPhysics(25.0, 9.81, 3.0)", true, {physics}, nullptr},
        {"lines that add nothing", "SetPhysics\n[Physics]\n\n; comment\n   \t\nSetPhysics(\n", true, {}, nullptr},
        {"hex, dollar and decimal", "SetInts(0x808080, $808080)\nSetInts(8421504, 0x80zz)", true,
         {"SetInts i8421504 i8421504", "SetInts i8421504 i128"}, nullptr},
        {"bools", "SetFlag(true)\nSetFlag(yes)\nSetFlag(false)\nSetFlag(True)\nSetFlag(1)\nSetFlag( trueish", true,
         {"SetFlag b1", "SetFlag b0", "SetFlag b0", "SetFlag b0", "SetFlag b0", "SetFlag b1"}, nullptr},
        {"string parameter", "AddObject(0, \"data/objects/ship.fob\", 1.5)", true,
         {"AddObject i0 s'data/objects/ship.fob' f1.5"}, nullptr},
        {"consecutive commas", "SetInts(1,,2)", true, {"SetInts i1 i2"}, nullptr},
        {"limit", twentyOne, false, firstTwenty, "txt_ScripttooLong [test.ini, 20]"},
        {"syntax error on line 5", "SetFlag(true)\nSetFlag(true)\n\n; x\nSetFlag(true)\nBogus(1)\nSetFlag(true)",
         false, {"SetFlag b1", "SetFlag b1", "SetFlag b1"}, "txt_SyntaxError [5]"},
    });
}

TEST(ScriptFileTest, ConvertsNumbersStrictlyAndWithinRange) {
    char maxFloat[32];
    // Expected text for values that overflow and are clamped to ±FLT_MAX.
    std::snprintf(maxFloat, sizeof maxFloat, "%.9g", FLT_MAX);
    const std::string fmax = std::string(" f") + maxFloat;
    // nan, inf and hex floats give 0. Overflow clamps and underflow gives 0. Parsing stops at the
    // first character that doesn't fit, so "1e" reads as 1 and "-." as 0. A comma always separates
    // values, so "1,5" gives 1 and 5 and the third value is dropped. Ints clamp to the int32
    // range. Hex keeps eight digits as 32 bits: 0xFF000000 gives -16777216 and 0x123456789 gives
    // 0x12345678 = 305419896.
    runCases({
        {"no inf, nan or hex floats", "SetPhysics(nan, inf)\nSetPhysics(-inf, 0x1p3)", true,
         {"SetPhysics f0 f0", "SetPhysics f0 f0"}, nullptr},
        {"float out of range", "SetPhysics(1e999, -1e999)\nSetPhysics(1e-999, 123456789e-9999)", true,
         {"SetPhysics" + fmax + " f-" + maxFloat, "SetPhysics f0 f0"}, nullptr},
        {"float forms", "SetPhysics(.5, 5.)\nSetPhysics(-2.5E2, +3)\nSetPhysics(1e, 7e+)\nSetPhysics(1.5x, -.)",
         true, {"SetPhysics f0.5 f5", "SetPhysics f-250 f3", "SetPhysics f1 f7", "SetPhysics f1.5 f0"}, nullptr},
        {"decimal separator is a point", "SetPhysics(1,5, 2)", true, {"SetPhysics f1 f5"}, nullptr},
        {"int clamped", "SetInts(99999999999, -99999999999)\nSetInts(2147483647, -2147483648)", true,
         {"SetInts i2147483647 i-2147483648", "SetInts i2147483647 i-2147483648"}, nullptr},
        {"hex is 32 bits, 8 digits", "SetInts(0xFF000000, 0x123456789)\nSetInts($, 0X1f)", true,
         {"SetInts i-16777216 i305419896", "SetInts i0 i31"}, nullptr},
        {"int forms", "SetInts(+7, -7)\nSetInts(12abc, abc)", true, {"SetInts i7 i-7", "SetInts i12 i0"}, nullptr},
    });
}

TEST(ScriptFileTest, HandlesStringsLineEndsAndLongLines) {
    // 9 characters for SetText(" plus 244 x plus the closing ") make exactly 255.
    const std::string pad255 = "SetText(\"" + repeat("x", 255 - 11) + "\")";
    ASSERT_EQ(pad255.size(), 255u);
    const std::string pad256 = "SetText(\"" + repeat("x", 256 - 11) + "\")";
    const std::string comment300 = ";" + repeat("-", 299);
    // A first piece of exactly 256 characters: the line end follows the cut.
    const std::string exact256 = "SetFlag(true);" + repeat("c", 256 - 14);
    runCases({
        {"empty string", "SetText(\"\")", true, {"SetText s''"}, nullptr},
        {"string without quotes", "SetText(abc)", false, {}, "txt_WrongParams [0]"},
        {"string without closing quote", "SetText(\"abc)", false, {}, "txt_WrongParams [0]"},
        {"semicolon ends a string's line", "SetText(\"a;b\")", false, {}, "txt_WrongParams [0]"},
        {"zero parameters", "Go()\nGo(\nGo", true, {"Go"}, nullptr},
        {"CR LF, CR and an unterminated last line", "SetFlag(true)\r\nSetFlag(yes)\rSetFlag(true)", true,
         {"SetFlag b1", "SetFlag b0", "SetFlag b1"}, nullptr},
        {"NUL ends a line's text", std::string("SetFlag(tr\0ue)\nBogus(1)", 23), false, {"SetFlag b0"},
         "txt_SyntaxError [1]"},
        {"line of 255 characters", pad255 + "\nSetFlag(true)", true,
         {"SetText s'" + repeat("x", 244) + "'", "SetFlag b1"}, nullptr},
        {"line of 256 characters", "SetFlag(true)\r\n" + pad256 + "\r\nSetFlag(true)", false, {"SetFlag b1"},
         "txt_WrongParams [1]"},
        {"long comments count as one line", comment300 + "\n" + comment300 + "\r\nSetFlag(true) ;" + comment300 +
                                                 "\nBogus(1)",
         false, {"SetFlag b1"}, "txt_SyntaxError [3]"},
        {"long line cut just before its end", exact256 + "\n" + exact256 + "\r\nBogus(1)", false,
         {"SetFlag b1", "SetFlag b1"}, "txt_SyntaxError [2]"},
        {"no line breaks at all", repeat("SetFlag(true) ", 200), false, {}, "txt_WrongParams [0]"},
    });
}

TEST(ScriptFileTest, HandsOutCommandsInOrderAndCountsThem) {
    LogCapture log;
    ScriptFile script;
    registerTestCommands(script);
    ASSERT_TRUE(compileText(script, "AddObject(0, \"a\", 0)\nSetFlag(true)\nAddObject(1, \"b\", 0)\n", 100));
    // commandCount is the total; countOf counts one id, and ids that were never used, or -1, give
    // 0.
    EXPECT_EQ(script.commandCount(), 3);
    EXPECT_EQ(script.countOf(1), 2);
    EXPECT_EQ(script.countOf(3), 1);
    EXPECT_EQ(script.countOf(0), 0);
    EXPECT_EQ(script.countOf(-1), 0);
    EXPECT_EQ(describe(script),
              (std::vector<std::string>{"AddObject i0 s'a' f0", "SetFlag b1", "AddObject i1 s'b' f0"}));
    EXPECT_EQ(script.next(), nullptr);

    // A second compile starts over; the limit 0 refuses the first command.
    EXPECT_FALSE(compileText(script, "SetFlag(true)", 0));
    EXPECT_EQ(script.commandCount(), 0);
    EXPECT_EQ(script.next(), nullptr);
    EXPECT_TRUE(log.contains("txt_ScripttooLong [test.ini, 0]"));
}

TEST(ScriptFileTest, FillsAllThirtyTwoSlots) {
    LogCapture log;
    ScriptFile script;
    script.reserve(1);
    std::string line = "Many(";
    for (int i = 0; i < 32; ++i) line += std::to_string(i) + ",";
    // Thirty-two parameters of type code 1, read back through intValue; the registration gets id
    // 0. The trailing comma after the last value does no harm.
    ASSERT_EQ(script.registerCommand("Many", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                              1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}),
              0);
    ASSERT_TRUE(compileText(script, line, 1));
    const ScriptCommand* c = script.next();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->parameterCount, 32);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(c->parameters[i].intValue, i);
}

TEST(ScriptFileTest, RefusesBadRegistrations) {
    LogCapture log;
    ScriptFile script;
    // Six refusals follow: before reserve, an empty name, a name of 256 characters, type code 4,
    // 33 parameters, and a fourth command beyond the three reserved. Each is logged once, which is
    // where the six log lines come from.
    EXPECT_EQ(script.registerCommand("BeforeReserve", {}), -1);
    script.reserve(3);
    EXPECT_EQ(script.registerCommand("First", {kParamInt}), 0);
    EXPECT_EQ(script.registerCommand("", {}), -1);
    EXPECT_EQ(script.registerCommand(repeat("N", 256).c_str(), {}), -1);
    EXPECT_EQ(script.registerCommand("BadType", {4}), -1);
    EXPECT_EQ(script.registerCommand("TooMany", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}),
              -1);
    // Refused registrations use up no id, so the accepted ones are numbered 0, 1 and 2.
    EXPECT_EQ(script.registerCommand("Second", {}), 1);
    EXPECT_EQ(script.registerCommand("Third", {}), 2);
    EXPECT_EQ(script.registerCommand("Fourth", {}), -1);
    EXPECT_EQ(script.definitionCount(), 3);
    EXPECT_EQ(log.lines().size(), 6u) << log.all();
    EXPECT_TRUE(log.contains("Fourth"));
    // The refused names are not commands.
    EXPECT_FALSE(compileText(script, "Second()\nBadType(1)", 5));
    EXPECT_TRUE(log.contains("txt_SyntaxError [1]"));
}

TEST(ScriptFileTest, CompilesByNameThroughTheArchive) {
    LogCapture log;
    Archive archive;
    // Compiling by name goes through the global g_archive. The test puts in its own archive and
    // restores the previous one at the end; only EXPECT checks come in between, so the restore
    // always runs.
    Archive* previous = g_archive;
    g_archive = &archive;

    ScriptFile script;
    registerTestCommands(script);
    EXPECT_FALSE(script.compile("no/such/script.ini", 20));
    EXPECT_EQ(script.commandCount(), 0);
    // A missing file logs two lines, the compile notice and the not-found error, and leaves no
    // commands.
    EXPECT_EQ(log.all(), "txt_CompileScript [no/such/script.ini]\ntxt_FilenotFound [no/such/script.ini]\n");

    TempDir dir;
    dir.write("script.ini", "SetFlag(true)\nSetInts(1, 2)");
    log.clear();
    EXPECT_TRUE(script.compile(dir.file("script.ini").c_str(), 20));
    EXPECT_EQ(describe(script), (std::vector<std::string>{"SetFlag b1", "SetInts i1 i2"}));
    // A successful compile logs a single line.
    EXPECT_EQ(log.lines().size(), 1u) << log.all();
    g_archive = previous;
}
