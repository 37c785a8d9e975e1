/*
 * Checks where the tool gets its message texts and that what it reports reads as sentences. Texts
 * come from a language file under the working directory, else from a packed archive there, else
 * from a built-in copy that must match the repository's English file byte for byte. Each test runs
 * with the current directory moved into a fresh temporary directory. The fixture points it back on
 * teardown and clears the global text table.
 */
#include "tools/ToolTexts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "resources/TextTable.h"
#include "support/CommandRunner.h"
#include "support/LogCapture.h"
#include "support/PictureFixtures.h"
#include "support/TempDir.h"
#include "tools/ArchiveCommands.h"
#include "tools/PictureCommands.h"

namespace {

const CommandRunner run;

// Runs inside an empty temporary directory, as the tool run by a user outside the engine's tree.
class ToolTexts : public testing::Test {
protected:
    // The old directory is saved before moving into the temporary one, so teardown can return
    // there.
    ToolTexts() : previous(std::filesystem::current_path()) { std::filesystem::current_path(dir.path()); }
    ~ToolTexts() override {
        // The second test points this global at a local table, which is gone once that test ends.
        g_textTable = nullptr;
        // This runs in the destructor body, before the members are destroyed, so the process has
        // left the temporary directory before it is removed.
        std::filesystem::current_path(previous);
    }

    LogCapture log;
    TempDir dir;
    std::filesystem::path previous;
};

std::string repositoryLanguageFile() {
    // Binary mode keeps line endings as they are, so the comparison with the built-in copy is
    // exact.
    std::ifstream in(std::string(HV_SOURCE_DIR) + "/data/languages/language_eng.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST_F(ToolTexts, TreeThenArchiveThenTheBuiltInCopy) {
    EXPECT_EQ(builtInLanguageText(), repositoryLanguageFile());
    {
        TextTable texts;
        EXPECT_EQ(loadToolTexts(&texts), ToolTextSource::kBuiltIn);
        EXPECT_STREQ(texts.find("txt_WrongPictureDepth"), "Unsupported colour depth in picture %s");
    }
    // A single definition is enough for the tree file to be used in place of the built-in copy.
    dir.write("data/languages/language_eng.txt", "#define txt_WrongPictureDepth Tree text %s\n");
    {
        TextTable texts;
        EXPECT_EQ(loadToolTexts(&texts), ToolTextSource::kTree);
        EXPECT_STREQ(texts.find("txt_WrongPictureDepth"), "Tree text %s");
    }
    ASSERT_EQ(run(runPack, {"data", "00101010.far"}), 0) << log.all();
    // With the tree gone, only the packed archive can supply the tree's text.
    std::filesystem::remove_all("data");
    {
        TextTable texts;
        EXPECT_EQ(loadToolTexts(&texts), ToolTextSource::kArchive);
        EXPECT_STREQ(texts.find("txt_WrongPictureDepth"), "Tree text %s");
    }
    // The tool shows warnings and errors; none of them is an identifier.
    for (const LogCapture::Line& line : log.lines()) {
        // Only warnings and errors are checked; other log lines may name identifiers.
        if (isProblem(line.severity)) {
            EXPECT_EQ(line.text.find("txt_"), std::string::npos) << line.text;
        }
    }
}

TEST_F(ToolTexts, ARefusedPictureIsReportedInASentence) {
    TextTable texts;
    loadToolTexts(&texts);
    // The tool's failure messages are looked up through this global table.
    g_textTable = &texts;
    Bytes damaged = encodeBmp(makePattern(2, 2, false));
    damaged[28] = 32;  // 32 bits per pixel
    dir.write("damaged.bmp", asString(damaged));
    EXPECT_EQ(run(runPicture, {"damaged.bmp", "out.bmp"}), 1);
    EXPECT_TRUE(log.contains("Unsupported colour depth in picture damaged.bmp")) << log.all();
    EXPECT_EQ(run(runPicture, {"missing.bmp", "out.bmp"}), 1);
    EXPECT_TRUE(log.contains("File not found: missing.bmp")) << log.all();
    // An unresolved identifier would show up in the log in place of its sentence.
    EXPECT_FALSE(log.contains("txt_")) << log.all();
}
