/*
 * Tests text tables and the report formatting that uses them. A TextTable takes "#define
 * identifier text" lines from memory or from a file, and it can be reloaded later. formatText
 * fills a caller's buffer only when every conversion in the text fits the typed TextArg values;
 * otherwise it falls back to the raw text with the arguments listed. reportError and reportMessage
 * look texts up through the global g_textTable, so the tests point that global at a local table
 * and reset it afterwards. One test also checks the shipped English language file against each
 * identifier's expected conversion kinds.
 */
#include "resources/TextTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "resources/TextReport.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

// Formats into a 256-byte stack buffer and returns a copy as std::string. The optional matched
// pointer receives formatText's result, which is whether the text fitted the arguments. The
// initializer list's elements are contiguous, so args.begin() can be passed as the array
// formatText reads.
std::string format(const char* text, std::initializer_list<TextArg> args, bool* matched = nullptr) {
    char out[256];
    bool ok = formatText(out, sizeof out, text, args.begin(), static_cast<int>(args.size()));
    if (matched) *matched = ok;
    return out;
}

// Loads under the name "language" and passes text.size(), so the terminating zero is not part of
// the data.
void loadText(TextTable& table, const std::string& text) {
    table.loadFromMemory("language", text.data(), text.size());
}

}  // namespace

// Only a line that starts exactly with "#define", then a blank or tab, then an identifier and text
// is taken; every other form here is ignored.
TEST(TextTable, ParsesDefineLinesAndSkipsTheRest) {
    LogCapture log;
    TextTable table;
    loadText(table,
             "#define\ttxt_LoadBMP Loading picture %s\n"
             "#definetxt_Glued glued to the keyword\n"
             "#define txt_OnlyId\n"
             "#define txt_Short ab\n"
             " #define txt_Indented not at the first character\n"
             "// #define txt_Comment commented out\n"
             "#define txt_Trailing keeps its blanks  \r\n"
             "#define txt_LoadBMP second definition loses\n");
    // The count of 3 comes from both txt_LoadBMP lines plus txt_Trailing, yet lookup still gives
    // the first txt_LoadBMP text.
    EXPECT_EQ(table.entryCount(), 3);
    EXPECT_STREQ(table.lookup("txt_LoadBMP"), "Loading picture %s");
    // The "\r\n" ending is removed but the two blanks before it are kept as part of the text.
    EXPECT_STREQ(table.lookup("txt_Trailing"), "keeps its blanks  ");
    // In order: no blank after the keyword, no text, a text too short to be taken, a leading
    // blank, and a line commented out.
    for (const char* skipped : {"txt_Glued", "txt_OnlyId", "txt_Short", "txt_Indented", "txt_Comment"}) {
        EXPECT_EQ(table.find(skipped), nullptr) << skipped;
    }
}

// Lookup is case sensitive, so "txt_loadbmp" misses. The miss returns an empty string rather than
// null and logs the fixed message.
TEST(TextTable, MissesLogTheFixedMessageAndGiveTheEmptyText) {
    LogCapture log;
    TextTable table;
    loadText(table, "#define txt_LoadBMP Loading picture %s\n");
    EXPECT_STREQ(table.lookup("txt_loadbmp"), "");
    EXPECT_TRUE(log.contains("Error: Text \"txt_loadbmp\" not found!!!"));
}

// A language file that cannot be read is said once, with its name and the
// system's reason; messages then read as identifier and arguments, with no
// error per lookup.
TEST(TextTable, AnUnreadableLanguageFileIsOneLineAndMessagesKeepTheirIdentifiers) {
    TempDir dir;
    // A directory named like a file makes the open fail with a reason other than "missing".
    std::filesystem::create_directories(dir.file("folder.txt"));
    struct Case {
        const char* name;
        const char* reason;
    };
    for (const Case& c : {Case{"missing.txt", "No such file or directory"}, Case{"folder.txt", "Is a directory"}}) {
        LogCapture log;
        TextTable table;
        // The previous global is kept and restored before any ASSERT, so a failing assertion
        // cannot leave g_textTable pointing at this loop's local table.
        TextTable* const saved = g_textTable;
        g_textTable = &table;
        const std::string name = dir.file(c.name);
        EXPECT_FALSE(table.load(name.c_str()));
        EXPECT_FALSE(table.isLoaded());
        reportError("txt_FilenotFound", "a.bmp");
        reportMessage("txt_AddLight", "sun", 3);
        g_textTable = saved;
        // Exactly three lines are expected: one for the failed load and one per report, with no
        // per-lookup "not found" error.
        ASSERT_EQ(log.lines().size(), 3u) << log.all();
        EXPECT_EQ(log.lines()[0].text, "The language file " + name + " cannot be read (" + c.reason +
                                           "); messages are logged by identifier and arguments");
        EXPECT_EQ(log.lines()[0].severity, Severity::kError);
        // Without texts, a report is the identifier followed by its arguments joined with ", "
        // inside brackets.
        EXPECT_EQ(log.lines()[1].text, "txt_FilenotFound [a.bmp]");
        EXPECT_EQ(log.lines()[2].text, "txt_AddLight [sun, 3]");
        EXPECT_EQ(log.count("not found!!!"), 0);
    }
}

// A changed language file is read again into the same table; one that
// cannot be read or holds no text keeps the texts there are.
TEST(TextTable, ReloadTakesTheNewTextsOrKeepsTheOld) {
    TempDir dir;
    LogCapture log;
    const std::string name = dir.file("language.txt");
    dir.write("language.txt", "#define txt_Hello Hello there\n#define txt_Bye Goodbye\n");
    TextTable table;
    ASSERT_TRUE(table.load(name.c_str()));
    // The new file lacks txt_Bye, so a successful reload replaces the table's contents instead of
    // merging them.
    dir.write("language.txt", "#define txt_Hello Hi again\n");
    EXPECT_TRUE(table.reload(name.c_str()));
    EXPECT_STREQ(table.find("txt_Hello"), "Hi again");
    EXPECT_EQ(table.find("txt_Bye"), nullptr);

    struct Case {
        const char* what;
        const char* text;  // null: the file is gone
    };
    for (const Case& c : {Case{"empty", ""}, Case{"no define line", "just words\n"}, Case{"gone", nullptr}}) {
        if (c.text) {
            dir.write("language.txt", c.text);
        } else {
            std::filesystem::remove(name);
        }
        // Clearing the log lets the name check see only this reload's lines.
        log.clear();
        // Each of the three failures returns false, yet the table stays loaded with the texts from
        // the last good reload.
        EXPECT_FALSE(table.reload(name.c_str())) << c.what;
        EXPECT_TRUE(log.contains(name)) << c.what << ": " << log.all();
        EXPECT_TRUE(table.isLoaded()) << c.what;
        EXPECT_STREQ(table.find("txt_Hello"), "Hi again") << c.what;
    }
}

// Each byte is multiplied by its index. For "abc" that is 0*'a' + 1*'b' + 2*'c' = 0 + 98 + 198 =
// 296.
TEST(TextTable, HashWeightsEachCharacterByItsPosition) {
    EXPECT_EQ(TextTable::hashOf(""), 0);
    EXPECT_EQ(TextTable::hashOf("a"), 0);                   // the first character is weighted 0
    EXPECT_EQ(TextTable::hashOf("ab"), 'b');
    EXPECT_EQ(TextTable::hashOf("abc"), 'b' + 2 * 'c');
    // 0xff read as a signed char is -1, and its weight of 1 gives -1.
    EXPECT_EQ(TextTable::hashOf("a\xff"), -1);              // bytes count as signed
}

// On a mismatch the text is kept unformatted and the arguments are added in brackets, for example
// "line %s" with 7 gives "line %s [7]". A star width and %n are never accepted, and arguments left
// unused also count as a mismatch.
TEST(TextReport, FormatsOnlyConversionsThatFitTheArguments) {
    struct Case {
        const char* text;
        std::initializer_list<TextArg> args;
        const char* expected;
        bool matches;
    } cases[] = {
        {"Loading %s", {"a.bmp"}, "Loading a.bmp", true},
        {"line %d of %s", {7, "x.ini"}, "line 7 of x.ini", true},
        {"%5.2f%%", {1.5}, " 1.50%", true},
        {"%-4d|%04x", {3, 255}, "3   |00ff", true},
        {"no conversions", {}, "no conversions", true},
        {"line %s", {7}, "line %s [7]", false},          // a string conversion for a number
        {"%s and %s", {"one"}, "%s and %s [one]", false},  // too few arguments
        {"%n%s", {"x"}, "%n%s [x]", false},               // never a writing conversion
        {"%s", {}, "%s", false},
        {"text", {"extra"}, "text [extra]", false},
        {"%*d", {3}, "%*d [3]", false},
    };
    for (const Case& c : cases) {
        bool matched = false;
        // "%5.2f%%" with 1.5 pads "1.50" to width 5, giving " 1.50", and "%%" adds a literal "%".
        EXPECT_EQ(format(c.text, c.args, &matched), c.expected) << c.text;
        EXPECT_EQ(matched, c.matches) << c.text;
    }
}

// 400 characters cannot fit in 32 bytes, so the result is cut to 31 characters plus the terminator
// and keeps its start.
TEST(TextReport, LongResultsAreCutInsideTheBuffer) {
    std::string longName(400, 'n');
    char out[32];
    TextArg arg(longName.c_str());
    formatText(out, sizeof out, "name %s end", &arg, 1);
    EXPECT_EQ(std::strlen(out), sizeof out - 1);
    EXPECT_EQ(std::string(out).substr(0, 5), "name ");
}

TEST(TextReport, ReportedTextsUseTheTableAndSurviveBadTexts) {
    LogCapture log;
    TextTable table;
    loadText(table,
             "#define txt_FilenotFound File %s is missing\n"
             "#define txt_SyntaxError Syntax error in %s\n");
    // Texts are checked against their identifiers' expected conversions at load time, and
    // txt_SyntaxError's "%s" is logged as not fitting.
    EXPECT_TRUE(log.contains("Text txt_SyntaxError does not fit its arguments"));
    g_textTable = &table;
    reportError("txt_FilenotFound", "a.txt");
    reportError("txt_SyntaxError", 12);
    g_textTable = nullptr;
    EXPECT_TRUE(log.contains("File a.txt is missing"));
    // A number passed to the "%s" text falls back to the raw text with the argument in brackets,
    // still at error severity.
    EXPECT_TRUE(log.contains("Syntax error in %s [12]"));
    EXPECT_EQ(log.lines().back().severity, Severity::kError);
}

// Every listed identifier must be present, and the conversion kinds found in its text must equal
// textSignatureOf for that identifier. HV_SOURCE_DIR is supplied by the build so the test finds
// the repository's data directory.
TEST(TextReport, ShippedLanguageFileHasAFittingTextForEveryIdentifier) {
    LogCapture log;
    TextTable table;
    table.load(HV_SOURCE_DIR "/data/languages/language_eng.txt");
    EXPECT_GT(table.entryCount(), 0);
    EXPECT_FALSE(log.contains("does not fit")) << log.all();
    const char* ids[] = {"txt_CompileScript", "txt_ScripttooLong", "txt_SyntaxError", "txt_WrongParams",
                         "txt_FilenotFound", "txt_OpenArchive", "txt_ChecksumError", "txt_LoadSound",
                         "txt_FModError", "txt_ChannelError", "txt_LoadBMP", "txt_LoadTGA", "txt_LoadJPG",
                         "txt_SaveBMP,filename", "txt_WrongPictureFormat", "txt_WrongPictureDepth",
                         "txt_WrongTextureSize", "txt_LoadObject", "txt_AddCamera", "txt_AddConstraint",
                         "txt_AddGeometrie", "txt_AddInstance", "txt_AddLight", "txt_AddMaterial",
                         "txt_AddSkincluster", "txt_AddTransformNode", "txt_AddUVSet", "txt_FOB_ChunkError",
                         "txt_FOB_Error", "txt_MaterialError", "txt_UVSetError", "txt_SearchGLExtensions",
                         "txt_MultiTextureFound", "txt_VertexWeightingNotFound"};
    for (const char* id : ids) {
        const char* text = table.find(id);
        ASSERT_NE(text, nullptr) << id;
        char kinds[32];
        // conversionKindsOf writes the kinds into a 32-byte buffer and returns false if the text
        // cannot be analysed.
        ASSERT_TRUE(conversionKindsOf(text, kinds, sizeof kinds)) << id;
        ASSERT_NE(textSignatureOf(id), nullptr) << id;
        EXPECT_STREQ(kinds, textSignatureOf(id)) << id;
    }
}
